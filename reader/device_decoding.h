// The first stream of a device file, decoded to the samples the device plays.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/smf_reader.h"
#include "reader/stream_decoder.h"

namespace orucnv::reader {

struct DecodedFile {
    reader::PcmAudio audio;
    std::string description;            // encoding, channels, rate
    std::vector<std::string> warnings;  // stream problems that did not stop the decoding
};

// Nothing, with the reason in `error`, when the file is damaged or holds no stream.
std::optional<DecodedFile> DecodeDeviceFile(smf::ByteSpan image, std::string &error);

}  // namespace orucnv::reader
