// What `orucnv inspect` prints: the file's structure, every event, the device messages decoded.
#pragma once

#include <string>

#include "common/smf_reader.h"
#include "reader/device_messages.h"

namespace orucnv::tool {

struct Inspection {
    std::string name;
    smf::ByteSpan image;
    smf::File file;
    device::DeviceReport device;
};

Inspection Inspect(std::string name, smf::ByteSpan image);

std::string InspectionText(const Inspection &inspection);
std::string InspectionJson(const Inspection &inspection);

}  // namespace orucnv::tool
