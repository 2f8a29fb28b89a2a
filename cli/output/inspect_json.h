// The JSON report of `orucnv inspect`: the same as the text report, as one JSON document written
// out as the walk goes.
#pragma once

#include <cstdio>
#include <string>

#include "cli/tool/inspection.h"

namespace orucnv::output {

// Writes the document to `file` as it goes; false when writing failed.
bool WriteInspectionJson(const tool::Inspection &inspection, std::FILE *file);
// The same document as a string.
std::string InspectionJson(const tool::Inspection &inspection);

}  // namespace orucnv::output
