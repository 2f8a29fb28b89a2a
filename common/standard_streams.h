// Standard input and output as the shared file reading and writing use them.
#pragma once

namespace orucnv::common {

// Standard input and output carry bytes unchanged (no newline translation).
void UseBinaryStandardStreams();

}  // namespace orucnv::common
