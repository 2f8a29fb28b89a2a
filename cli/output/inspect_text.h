// The text report of `orucnv inspect`: the file's structure, every event, the device messages
// decoded, written out as the walk goes.
#pragma once

#include <cstdio>
#include <string>

#include "cli/output/event_words.h"
#include "cli/tool/inspection.h"

namespace orucnv::output {

// Writes the report to `file` as it goes; false when writing failed.
bool WriteInspectionText(const tool::Inspection &inspection, TextStyle style, std::FILE *file);
// The same report as a string.
std::string InspectionText(const tool::Inspection &inspection, TextStyle style = TextStyle::Ascii);

}  // namespace orucnv::output
