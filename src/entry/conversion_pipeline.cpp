#include "src/entry/conversion_pipeline.h"

#include <span>

#include "src/audio/audio_source.h"
#include "src/audio/rate_rule.h"
#include "src/entry/contents_block.h"
#include "src/entry/converter_library.h"
#include "src/entry/event_template.h"
#include "src/entry/result_codes.h"
#include "src/sequence/midi_sequence.h"

namespace orucnv {
namespace {

constexpr std::uint16_t kDivision = 480;
constexpr double kTicksPerSecond = 960.0;  // division 480 at the default 120 beats a minute
constexpr std::uint8_t kStreamNumber = 1;

void AppendTemplate(MidiSequence &sequence, std::int32_t track) {
    for (const TemplateEvent &event : kEventTemplate) {
        sequence.AppendEvent(track, static_cast<std::int32_t>(event.deltaTime), event.bytes.data(),
                             static_cast<std::int32_t>(event.bytes.size()));
    }
}

// The whole track: template, note end, end of track, then the device messages, which place
// themselves among the template's events. The encoded stream is spent on its messages: nothing
// reads it after them.
void BuildSequence(MidiSequence &sequence, AudioSource &source, const ContentsInfo &info,
                   std::uint8_t streamFlags, std::int32_t noteOffDelta) {
    sequence.SetHeader(0, 1, kDivision);
    const std::int32_t track = sequence.AddTrack();
    AppendTemplate(sequence, track);
    sequence.AppendEvent(track, noteOffDelta, kNoteOff, sizeof kNoteOff);
    sequence.AppendEvent(track, 0, kEndOfTrack, sizeof kEndOfTrack);
    sequence.SetContentsInfoMessage(0, 52, info.codeType, info.classByte, 0);
    sequence.AddSpentStreamData(
        kStreamNumber, streamFlags, static_cast<std::uint16_t>(source.SampleRate()),
        source.ConsumableBlockData(0), static_cast<std::int32_t>(source.BlockSize(0)));
    sequence.AddStreamEnd(kStreamNumber);
    const auto block = BuildDataChunk(info);
    sequence.SetDataChunkMessage(block.data(), static_cast<std::uint32_t>(block.size()));
}

// The rules of the run, each a function of its own.

// 0 for 4-bit ADPCM, 2 or 3 for unsigned or signed 8-bit PCM.
std::uint8_t StreamKind(std::uint8_t encoding) noexcept {
    return encoding == 2 || encoding == 3 ? encoding : 0;
}

// The stream kind, plus 4 for two channels.
std::uint8_t StreamFlags(std::uint8_t streamKind, std::uint8_t channels) noexcept {
    return static_cast<std::uint8_t>(streamKind + (channels == 2 ? 4 : 0));
}

// The note-off delta time in ticks (960 a second): the stream's duration rounded half up.
std::int32_t StreamDeltaTime(std::uint8_t streamKind, std::uint8_t channels,
                             std::uint32_t blockSize, std::int32_t rate) noexcept {
    const std::uint32_t samplesPerByte = streamKind == 0 ? 2 : 1;
    const std::uint32_t frames =
        (channels == 2 ? blockSize / 2 : blockSize) * samplesPerByte;  // wraps as 32 bits
    // Each step rounds as a double (the 32-bit build does its floating point in SSE2).
    const double seconds = static_cast<double>(frames) / static_cast<double>(rate);
    const double ticks = seconds * kTicksPerSecond + 0.5;
    return static_cast<std::int32_t>(ticks);
}

// How a converter's negative result reaches the caller.
struct ConverterFailure {
    std::uint32_t code;
    std::int32_t returnValue;
};

ConverterFailure MapConverterFailure(std::int32_t result) noexcept {
    const auto value = static_cast<std::uint32_t>(result);
    if (value == 0x80000000u) {
        return {ORUCNV_RESULT_CONVERTER_FAILED, ORUCNV_FAILED};
    }
    for (std::uint32_t bit = 0; bit < 8; ++bit) {
        if (value == 0x80000000u + (1u << bit)) {
            const std::uint32_t code = ORUCNV_RESULT_CONVERTER_BIT(bit);
            return {code, bit == 0 ? ORUCNV_FAILED_CONVERTER_BIT0 : ORUCNV_FAILED};
        }
    }
    return {value, ORUCNV_FAILED};
}

}  // namespace

std::int32_t RunConversion(const std::uint8_t *image, std::uint32_t imageSize,
                           const ContentsInfo *info, std::uintptr_t hostValue1,
                           std::uintptr_t hostValue2, std::uint8_t sampleWidth,
                           std::uint32_t *resultCode) {
    // Declared in creation order, so every way out destroys them in reverse: the converter's
    // load first, then the sequence, then the audio source.
    AudioSource source;
    if (const LoadStatus loaded = source.Load(image, imageSize, sampleWidth);
        loaded != LoadStatus::Ok) {
        return Fail(resultCode, LoaderStatusResultCode(loaded));
    }
    const std::int32_t rate = source.SampleRate();
    const std::uint8_t channels = source.Channels();
    if (!IsRateAllowed(sampleWidth, channels, rate)) {
        return Fail(resultCode, ORUCNV_RESULT_RATE_OUT_OF_RANGE);
    }
    const std::uint8_t kind = StreamKind(source.Encoding());
    const std::int32_t noteOffDelta = StreamDeltaTime(kind, channels, source.BlockSize(0), rate);

    MidiSequence sequence;
    BuildSequence(sequence, source, *info, StreamFlags(kind, channels), noteOffDelta);

    // The stream messages were built where the image needs them; the image forms around them
    // and stays with the sequence through the call.
    const std::span<const std::uint8_t> smf = sequence.FinishImage();

    ConvertRequest request{0, smf.data(), static_cast<std::uint32_t>(smf.size()), hostValue1,
                           hostValue2};
    ConverterLibrary converter;
    CallStatus callStatus = CallStatus::Called;
    const std::int32_t result = converter.Call(&request, kConverterSlot, kDirectionTo, &callStatus);

    // An entry that could not be called, or that raised, is a failure, not a result of 0.
    if (callStatus == CallStatus::NotCalled) {
        return Fail(resultCode, ORUCNV_RESULT_CONVERTER_NOT_CALLED);
    }
    if (callStatus == CallStatus::Raised) {
        return Fail(resultCode, ORUCNV_RESULT_CONVERTER_RAISED);
    }
    if (result >= 0) {
        return result;
    }
    const ConverterFailure failure = MapConverterFailure(result);
    return Fail(resultCode, failure.code, failure.returnValue);
}

}  // namespace orucnv
