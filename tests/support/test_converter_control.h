// Reaches the scriptable test converter that orucnv loads by its bare name: the test holds its
// own load, so configuration and records survive orucnv's loads and frees.
#pragma once

#include <gtest/gtest.h>

#include "src/platform/dynamic_library.h"
#include "tests/plugin/test_converter.h"

namespace orucnv::testing {

class TestConverterControl {
  public:
    TestConverterControl()
        : library_(platform::LoadedLibrary::Load(CNV_LIBRARY_NAME)),
          configure_(reinterpret_cast<TestConverterConfigureFunction>(
              library_.Find(TEST_CONVERTER_CONFIGURE))),
          lastCall_(reinterpret_cast<TestConverterRecordFunction>(
              library_.Find(TEST_CONVERTER_LAST_CALL))) {}

    bool IsLoaded() const { return configure_ != nullptr && lastCall_ != nullptr; }
    void Configure(std::int32_t mode, std::int32_t value = 0) const { configure_(mode, value); }
    const TestConverterRecord &LastCall() const { return *lastCall_(); }

  private:
    platform::LoadedLibrary library_;
    TestConverterConfigureFunction configure_;
    TestConverterRecordFunction lastCall_;
};

}  // namespace orucnv::testing
