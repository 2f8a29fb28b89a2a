// File names as a module keeps them, and what the system's calls take.
// On POSIX both are the bytes the system gave. On Windows the narrow names of a module are in
// one encoding of its choosing: the command keeps them as UTF-8, so a name in any script survives
// whatever the ANSI code page is; a converter plug-in keeps the ANSI names its host hands it. Every
// file call turns the name back into UTF-16.
#pragma once

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orucnv::common {

// The encoding of the narrow names this module (the program, or a plug-in library) passes to
// the functions below and to the file functions of this folder. Each module that links this
// code has its own choice; it starts as the system's narrow encoding (the ANSI code page on
// Windows). Choose once, at start-up, before any file is opened. POSIX keeps bytes either way.
enum class NameEncoding { SystemNarrow, Utf8 };
void UseNameEncoding(NameEncoding encoding);

// A name in the module's encoding as the system's path type, and back.
std::filesystem::path NativePath(const std::string &name);
std::string NameOf(const std::filesystem::path &path);

// std::fopen for a name in the module's encoding.
std::FILE *OpenFile(const std::string &name, const char *mode);

// The name as the converter plug-in takes it (a NUL-terminated name in the system's narrow
// encoding: the ANSI code page on Windows), or nothing when the name holds characters that
// encoding cannot say. A folder of the name that holds such characters is said by its short
// (8.3) name when the file system keeps one, so only the last part must be said as it is.
std::optional<std::string> NarrowSystemName(const std::string &name);

// A text typed on the command line, as the bytes of the user's character set: the library's
// code type 0x23 converts from that set (the ANSI code page on Windows) to UTF-8. Characters
// the set lacks become what the system's conversion makes of them, as they would have in a
// narrow command line.
std::string UserCharacterSetText(const std::string &word);

// The names a pattern with '*' or '?' in its last part matches, files only, in name order
// (Windows: the command expands them itself, cmd.exe does not). Any other word comes back
// alone; a pattern that matches nothing gives nothing. On POSIX the shell has expanded already:
// every word comes back alone.
std::vector<std::string> ExpandPattern(const std::string &word);

}  // namespace orucnv::common
