// The scriptable test converter: a library named like the real converter ("CnvTIQ5PLIX.DLL")
// that records what it received and behaves as the test asks. Tests load it themselves (by the
// same bare name, so they share the library orucnv loads) and reach these functions through
// the loader. Behaviour and record are per thread.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "orucnv/converter.h"

#ifdef __cplusplus
extern "C" {
#endif

enum TestConverterMode {
    TEST_CONVERTER_RETURN = 0,         // return the configured value
    TEST_CONVERTER_THROW = 1,          // throw a C++ exception out of CnvTo
    TEST_CONVERTER_FAULT = 2,          // write through a null pointer (access violation)
    TEST_CONVERTER_RAISE = 3,          // Windows: RaiseException with the configured value as code
    TEST_CONVERTER_RETURN_SIZE = 4,    // return the image size
    TEST_CONVERTER_RETURN_AT_ONCE = 5  // return the image size, recording nothing (benchmarks)
};

typedef struct TestConverterRecord {
    uint32_t calls;  // CnvTo calls on this thread since the last configure
    uint32_t firstWord;
    const uint8_t *imageAddress;
    uint32_t imageSize;
    uintptr_t hostValue1;
    uintptr_t hostValue2;
    int32_t sizeArgument;  // CnvTo's second argument
    const uint8_t *image;  // a copy of the image bytes, valid until the next call
    size_t imageCopySize;
} TestConverterRecord;

typedef void(CNV_CALL *TestConverterConfigureFunction)(int32_t mode, int32_t value);
typedef const TestConverterRecord *(CNV_CALL *TestConverterRecordFunction)(void);

#define TEST_CONVERTER_CONFIGURE "TestConverterConfigure"
#define TEST_CONVERTER_LAST_CALL "TestConverterLastCall"

#ifdef __cplusplus
}
#endif
