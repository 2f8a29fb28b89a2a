// Whole files in and out; "-" stands for standard input or output.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace orucnv::common {

using Bytes = std::vector<std::uint8_t>;

// "NAME: what failed: the system's reason" (strerror of the errno value), the one form of every
// failure of a file; without the reason when `systemError` is 0.
std::string FailureLine(const std::string &name, const std::string &what, int systemError);

// Why no file can be made at `path`, asked of the system by making (and removing) a file of
// another name beside it: an errno value, or 0 when one can be made there.
int CreationError(const std::string &path);

// The whole file, or nothing with the reason in `error`.
std::optional<Bytes> ReadWholeFile(const std::string &path, std::string &error);

// Writes the bytes so that `path` either holds all of them or is left as it was. Returns false
// with the reason in `error`.
bool WriteWholeFile(const std::string &path, std::span<const std::uint8_t> bytes,
                    std::string &error);

// A file name in the system's temporary folder that nothing else uses; the file is removed
// when the object goes away.
class ScratchFile {
  public:
    ScratchFile();
    ~ScratchFile();
    ScratchFile(const ScratchFile &) = delete;
    ScratchFile &operator=(const ScratchFile &) = delete;
    const std::string &Path() const { return path_; }

  private:
    std::string path_;
};

}  // namespace orucnv::common
