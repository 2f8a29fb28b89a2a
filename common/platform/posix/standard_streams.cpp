#include "common/standard_streams.h"

namespace orucnv::common {

// POSIX streams carry bytes as they are.
void UseBinaryStandardStreams() {}

}  // namespace orucnv::common
