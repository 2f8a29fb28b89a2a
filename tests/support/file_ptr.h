// A C stream closed by its owner, for tests that open files and pipes with the C library.
#pragma once

#include <cstdio>
#include <memory>

namespace orucnv::testing {

struct CloseFile {
    void operator()(std::FILE *file) const noexcept { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, CloseFile>;

}  // namespace orucnv::testing
