/*
 * Takes a device file through checks that go from cheap to costly: parse the MIDI file, gather its
 * streams, take the first, map its encoding, check its rate and decoded size, and only then make
 * samples. A check that fails returns nothing and leaves its reason in the error string. Problems
 * noted on the stream itself do not stop the decoding and travel with the result as warnings.
 */
#include "reader/device_decoding.h"

#include "reader/device_messages.h"
#include "reader/wave_file.h"

namespace orucnv::reader {

std::optional<DecodedFile> DecodeDeviceFile(smf::ByteSpan image, std::string &error) {
    const smf::File file = smf::ReadFile(image);
    if (file.HasErrors()) {
        error = "damaged";
        for (const smf::Finding &f : file.findings) {
            // One error is enough to refuse the file, so the loop stops at the first and findings
            // of lower severity are passed over.
            if (f.severity == smf::Severity::Error) {
                error += " at offset " + std::to_string(f.offset) + ": " + f.message;
                break;
            }
        }
        return std::nullopt;
    }
    const reader::DeviceReport report = reader::DecodeDeviceMessages(image, file);
    if (report.streams.empty()) {
        error = "holds no device stream";
        return std::nullopt;
    }
    // Streams stand in the order the file first mentions them, not by number. A stream known only
    // from its end message has rate 0 and is refused below.
    const reader::Stream &stream = report.streams.front();
    reader::StreamFormat format;
    switch (stream.Encoding()) {
        case reader::StreamEncoding::Adpcm4:
            format = reader::StreamFormat::Adpcm4;
            break;
        case reader::StreamEncoding::Pcm8Unsigned:
            format = reader::StreamFormat::Pcm8Unsigned;
            break;
        case reader::StreamEncoding::Pcm8Signed:
            format = reader::StreamFormat::Pcm8Signed;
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
        reader::DecodedSampleCount(stream.bytes.size(), format, stream.Channels());
    if (!reader::FitsWave16(samples)) {
        error = "the stream decodes to " + std::to_string(samples * 2) +
                " bytes of 16-bit samples, more than the " +
                std::to_string(reader::kMaxWaveDataBytes) + " a WAVE file can hold";
        return std::nullopt;
    }
    DecodedFile out;
    out.audio = reader::DecodeStream(stream.bytes, format, stream.Channels(), stream.rate);
    out.description = std::string(reader::EncodingName(stream.Encoding())) +
                      (stream.Channels() == 2 ? ", stereo, " : ", mono, ") +
                      std::to_string(stream.rate) + " Hz";
    for (const std::string &p : stream.problems) {
        out.warnings.push_back(p);
    }
    return out;
}

}  // namespace orucnv::reader
