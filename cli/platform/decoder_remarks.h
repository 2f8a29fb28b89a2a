// What decoder libraries print on standard error of their own accord (mpg123's "Note: ..." and
// "Warning: ..." lines, even on success), kept apart from the tool's own messages: while a
// decoding runs, the process's standard error goes into a pipe this object drains, and the
// tool's messages go to the real standard error (DiagnosticFile). The remarks are handed to the
// decoding that ends first after they were written, so the caller can show them under the
// input's name, or not at all with -q.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace orucnv::tool {

class DecoderRemarks {
  public:
    DecoderRemarks() noexcept;  // starts capturing (where the system allows; else nothing)
    ~DecoderRemarks();          // ends this capture if Finish did not
    DecoderRemarks(const DecoderRemarks &) = delete;
    DecoderRemarks &operator=(const DecoderRemarks &) = delete;

    // Ends this capture (the last one restores standard error and reads the pipe to its end)
    // and returns the lines written since any capture last finished, without line ends.
    std::vector<std::string> Finish();

  private:
    void End() noexcept;
    bool active_ = false;
};

// Where the tool's own messages go: standard error as it was before any capture.
std::FILE *DiagnosticFile() noexcept;

}  // namespace orucnv::tool
