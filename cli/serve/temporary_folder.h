// A folder of its own in the system's temporary folder for one conversion, removed with
// everything in it when the object goes away.
#pragma once

#include <filesystem>

namespace orucnv::serve {

class TemporaryFolder {
  public:
    TemporaryFolder();  // throws std::filesystem::filesystem_error when none can be made
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder &) = delete;
    TemporaryFolder &operator=(const TemporaryFolder &) = delete;

    const std::filesystem::path &Path() const { return path_; }

  private:
    std::filesystem::path path_;
};

}  // namespace orucnv::serve
