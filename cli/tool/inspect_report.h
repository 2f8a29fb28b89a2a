// What `orucnv inspect` prints: the file's structure, every event, the device messages decoded.
#pragma once

#include <string>

#include "device/device_messages.h"
#include "smf/smf_reader.h"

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
