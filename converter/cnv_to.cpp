// The reference converter: checks the Standard MIDI File image it is handed and writes it,
// unchanged, to the file the host names.
#include <cstdint>
#include <limits>
#include <new>
#include <span>

#include "common/atomic_file.h"
#include "image_check.h"
#include "orucnv/converter.h"

namespace orucnv::converter {
namespace {

using common::WriteFileAtomically;
using common::WriteOutcome;

// Carries an unsigned failure code in the signed result that the entry point returns.
std::int32_t Failure(std::uint32_t value) noexcept {
    return static_cast<std::int32_t>(value);
}

// Convert calls this only for outcomes other than Written, which is listed so that the switch
// names it and shares the general write failure.
std::int32_t FailureOf(WriteOutcome outcome) noexcept {
    switch (outcome) {
        case WriteOutcome::CannotCreate:
            return Failure(CNV_FAILURE_OUTPUT_NOT_WRITABLE);
        case WriteOutcome::OutOfMemory:
            return Failure(CNV_FAILURE_OUT_OF_MEMORY);
        case WriteOutcome::WriteFailed:
        case WriteOutcome::Written:
            break;
    }
    return Failure(CNV_FAILURE_WRITE_FAILED);
}

// Returns the image size in bytes on success, or a failure code. The structure size is compared
// before any field is read, so a host built with another layout is turned away.
std::int32_t Convert(const ConvertRequest *request, std::int32_t size) {
    if (request == nullptr || size != static_cast<std::int32_t>(sizeof(ConvertRequest))) {
        return Failure(CNV_FAILURE_BAD_ARGUMENTS);
    }
    // The size must fit the signed 32-bit result, so 2147483647 bytes is the limit. A null image
    // passes here only with size 0.
    if (request->hostValue2 != 0 ||
        (request->midiImage == nullptr && request->midiImageSize != 0) ||
        request->midiImageSize >
            static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) {
        return Failure(CNV_FAILURE_BAD_ARGUMENTS);
    }
    const std::span<const std::uint8_t> image(request->midiImage, request->midiImageSize);
    if (!IsWellFormedImage(image)) {
        return Failure(CNV_FAILURE_MALFORMED_IMAGE);
    }
    const auto written = static_cast<std::int32_t>(image.size());
    // Without an output name the call only checks the image and reports the size that would be
    // written.
    if (request->hostValue1 == 0) {
        return written;
    }
    // The host passes the output name by address.
    const char *path =
        reinterpret_cast<const char *>(request->hostValue1);  // NOLINT(performance-no-int-to-ptr)
    const WriteOutcome outcome = WriteFileAtomically(path, image.data(), image.size());
    return outcome == WriteOutcome::Written ? written : FailureOf(outcome);
}

}  // namespace
}  // namespace orucnv::converter

// The plug-in's entry. Nothing escapes it: the caller is another library.
extern "C" CNV_EXPORT std::int32_t CNV_CALL CnvTo(ConvertRequest *request, std::int32_t size) {
    // Allocation failure keeps its own code; any other exception becomes the internal failure.
    try {
        return orucnv::converter::Convert(request, size);
    } catch (const std::bad_alloc &) {
        return static_cast<std::int32_t>(CNV_FAILURE_OUT_OF_MEMORY);
    } catch (...) {
        return static_cast<std::int32_t>(CNV_FAILURE_INTERNAL);
    }
}
