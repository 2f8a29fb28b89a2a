// What `orucnv inspect` prints: the file's structure, every event, the device messages decoded.
// The text and the JSON report are two renderings of one walk over the inspection, written out
// as they go.
#pragma once

#include <cstdio>
#include <string>

#include "common/smf_reader.h"
#include "reader/device_messages.h"

namespace orucnv::tool {

// The file as read, without its events and device messages: the reports read them again from
// the image as they go, so a file of millions of tiny events needs no copy of them.
struct Inspection {
    std::string name;
    smf::ByteSpan image;
    smf::File file;               // tracks with their event counts, findings
    device::DeviceReport device;  // the streams and the note-off
};

Inspection Inspect(std::string name, smf::ByteSpan image);

// How the text report shows texts: printable ASCII with \xNN for every other byte, or, for a
// UTF-8 terminal, printable UTF-8 characters as they are and \xNN only for bytes that are no
// valid UTF-8 or a control character.
enum class TextStyle { Ascii, Utf8 };

// Write the report to `file` as it goes; false when writing failed.
bool WriteInspectionText(const Inspection &inspection, TextStyle style, std::FILE *file);
bool WriteInspectionJson(const Inspection &inspection, std::FILE *file);

std::string InspectionText(const Inspection &inspection, TextStyle style = TextStyle::Ascii);
std::string InspectionJson(const Inspection &inspection);

}  // namespace orucnv::tool
