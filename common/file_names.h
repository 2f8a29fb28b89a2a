// File names and command-line words as the command keeps them, and what the system's calls
// take. On POSIX both are the bytes the system gave. On Windows the command takes its words as
// UTF-16 from the system and keeps them as UTF-8, so a name in any script survives whatever the
// ANSI code page is; every file call turns the name back into UTF-16.
#pragma once

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orucnv::common {

// The program's arguments after its name, in the command's form (UTF-8 on Windows).
std::vector<std::string> CommandLineWords(int argc, char **argv);

// A name in the command's form as the system's path type, and back.
std::filesystem::path NativePath(const std::string &name);
std::string NameOf(const std::filesystem::path &path);

// std::fopen for a name in the command's form.
std::FILE *OpenFile(const std::string &name, const char *mode);

// The name as the converter plug-in takes it (a NUL-terminated name in the system's narrow
// encoding: the ANSI code page on Windows), or nothing when the name holds characters that
// encoding cannot say.
std::optional<std::string> NarrowSystemName(const std::string &name);

// A text typed on the command line, as the bytes of the user's character set: the library's
// code type 0x23 converts from that set (the ANSI code page on Windows) to UTF-8. Characters
// the set lacks become what the system's conversion makes of them, as they would have in a
// narrow command line.
std::string UserCharacterSetText(const std::string &word);

// The names a pattern with '*' or '?' matches, in name order (Windows: the command expands
// them itself, cmd.exe does not). A word without either comes back alone; a pattern that
// matches nothing gives nothing. On POSIX the shell has expanded already: every word comes
// back alone.
std::vector<std::string> ExpandPattern(const std::string &word);

}  // namespace orucnv::common
