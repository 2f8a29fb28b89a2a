/*
 * TestConverterConfigure stores a mode and value and empties the record. CnvTo then fills the
 * record before it acts on the mode, so a call that throws or faults is still recorded.
 * TestConverterLastCall points into that same state, so configuring, converting and inspecting
 * must happen on one thread.
 */
#include "test_converter.h"

#include <cstring>
#include <stdexcept>
#include <vector>

#include "raise.h"

namespace {

struct ThreadState {
    std::int32_t mode = TEST_CONVERTER_RETURN;
    std::int32_t value = 0;
    TestConverterRecord record{};
    std::vector<std::uint8_t> image;
};

ThreadState &State() {
    thread_local ThreadState state;
    return state;
}

}  // namespace

extern "C" CNV_EXPORT void CNV_CALL TestConverterConfigure(std::int32_t mode, std::int32_t value) {
    ThreadState &s = State();
    s.mode = mode;
    s.value = value;
    s.record = TestConverterRecord{};
    s.image.clear();
}

extern "C" CNV_EXPORT const TestConverterRecord *CNV_CALL TestConverterLastCall() {
    return &State().record;
}

extern "C" CNV_EXPORT std::int32_t CNV_CALL CnvTo(ConvertRequest *request, std::int32_t size) {
    ThreadState &s = State();
    // Leaves before the record is touched, so calls does not count this mode.
    if (s.mode == TEST_CONVERTER_RETURN_AT_ONCE) {
        return static_cast<std::int32_t>(request->midiImageSize);
    }
    TestConverterRecord &r = s.record;
    ++r.calls;
    r.sizeArgument = size;
    r.firstWord = request->firstWord;
    r.imageAddress = request->midiImage;
    r.imageSize = request->midiImageSize;
    r.hostValue1 = request->hostValue1;
    r.hostValue2 = request->hostValue2;
    s.image.assign(request->midiImage, request->midiImage + request->midiImageSize);
    // Taken after assign, which may reallocate and leave an earlier pointer dangling.
    r.image = s.image.data();
    r.imageCopySize = s.image.size();
    switch (s.mode) {
        case TEST_CONVERTER_THROW:
            throw std::runtime_error("test converter throws");
        case TEST_CONVERTER_FAULT: {
            // Without volatile the compiler could drop the null write, and no fault would occur.
            volatile int *nowhere = nullptr;
            *nowhere = 1;
            return 0;
        }
        case TEST_CONVERTER_RAISE:
            RaiseCustomException(static_cast<std::uint32_t>(s.value));
            return 0;
        case TEST_CONVERTER_RETURN_SIZE:
            return static_cast<std::int32_t>(request->midiImageSize);
        default:
            return s.value;
    }
}
