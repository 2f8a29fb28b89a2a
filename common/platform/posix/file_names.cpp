#include "common/file_names.h"

namespace orucnv::common {

// Names are bytes here: the file calls take whatever the system gave.
void UseNameEncoding(NameEncoding) {}

std::filesystem::path NativePath(const std::string &name) {
    return std::filesystem::path(name);
}

std::string NameOf(const std::filesystem::path &path) {
    return path.string();
}

std::FILE *OpenFile(const std::string &name, const char *mode) {
    return std::fopen(name.c_str(), mode);
}

std::optional<std::string> NarrowSystemName(const std::string &name) {
    return name;
}

std::string UserCharacterSetText(const std::string &word) {
    return word;
}

std::vector<std::string> ExpandPattern(const std::string &word) {
    return {word};
}

}  // namespace orucnv::common
