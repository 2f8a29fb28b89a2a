// The few things the tool asks of the operating system besides files.
#pragma once

namespace orucnv::common {

// Whether standard error is a terminal (the progress bar shows only there).
bool StandardErrorIsTerminal();
// Standard input and output carry bytes unchanged (no newline translation).
void UseBinaryStandardStreams();

}  // namespace orucnv::common
