#include "reader/device_decoding.h"

#include "reader/device_messages.h"
#include "reader/wave_file.h"

namespace orucnv::device {

std::optional<DecodedFile> DecodeDeviceFile(smf::ByteSpan image, std::string &error) {
    const smf::File file = smf::ReadFile(image);
    if (file.HasErrors()) {
        error = "damaged";
        for (const smf::Finding &f : file.findings) {
            if (f.severity == smf::Severity::Error) {
                error += " at offset " + std::to_string(f.offset) + ": " + f.message;
                break;
            }
        }
        return std::nullopt;
    }
    const device::DeviceReport report = device::DecodeDeviceMessages(image, file);
    if (report.streams.empty()) {
        error = "holds no device stream";
        return std::nullopt;
    }
    const device::Stream &stream = report.streams.front();
    audio_out::StreamFormat format;
    switch (stream.Encoding()) {
        case device::StreamEncoding::Adpcm4:
            format = audio_out::StreamFormat::Adpcm4;
            break;
        case device::StreamEncoding::Pcm8Unsigned:
            format = audio_out::StreamFormat::Pcm8Unsigned;
            break;
        case device::StreamEncoding::Pcm8Signed:
            format = audio_out::StreamFormat::Pcm8Signed;
            break;
        default:
            error = "stream flags name no known encoding";
            return std::nullopt;
    }
    if (stream.rate == 0) {
        error = "stream has a sample rate of 0";
        return std::nullopt;
    }
    // Decided from the stream's byte count, before gigabytes of samples are made for nothing.
    const std::uint64_t samples =
        audio_out::DecodedSampleCount(stream.bytes.size(), format, stream.Channels());
    if (!audio_out::FitsWave16(samples)) {
        error = "the stream decodes to " + std::to_string(samples * 2) +
                " bytes of 16-bit samples, more than the " +
                std::to_string(audio_out::kMaxWaveDataBytes) + " a WAVE file can hold";
        return std::nullopt;
    }
    DecodedFile out;
    out.audio = audio_out::DecodeStream(stream.bytes, format, stream.Channels(), stream.rate);
    out.description = std::string(device::EncodingName(stream.Encoding())) +
                      (stream.Channels() == 2 ? ", stereo, " : ", mono, ") +
                      std::to_string(stream.rate) + " Hz";
    for (const std::string &p : stream.problems) {
        out.warnings.push_back(p);
    }
    return out;
}

}  // namespace orucnv::device
