// A name a converter can write its file to whose bytes come back to the program in memory,
// for outputs that are not files of their own (standard output, the preview's decoding).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "common/file_io.h"

namespace orucnv::tool {

using common::Bytes;

// On Linux the name is the write end of a pipe that a thread of this object drains, so no file
// is made at all and a killed run leaves nothing; on Windows it is a file in the temporary
// folder, removed when the object goes away.
class CapturedOutput {
  public:
    CapturedOutput();  // throws std::runtime_error when no pipe can be made
    ~CapturedOutput();
    CapturedOutput(const CapturedOutput &) = delete;
    CapturedOutput &operator=(const CapturedOutput &) = delete;

    // The name to write to.
    const std::string &Path() const;
    // Ends the capture: the bytes written to Path(), or nothing with the reason in `error`.
    std::optional<Bytes> Take(std::string &error);

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace orucnv::tool
