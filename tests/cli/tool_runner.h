// Runs the orucnv command as a user would and collects its exit status and output.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace orucnv::testing {

struct ToolRun {
    int exit = -1;
    std::string out;
    std::string err;
};

inline std::string ShellQuote(const std::string &s) {
    std::string q(1, '\'');
    for (const char c : s) {
        if (c == '\'') {
            q.append("'\\''");
        } else {
            q.push_back(c);
        }
    }
    q.push_back('\'');
    return q;
}

inline std::string Slurp(const std::filesystem::path &p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A folder of its own under the system's temporary folder, removed afterwards. The process id
// keeps test programs that run at the same time (other builds of the same tree) apart.
class ScratchFolder {
  public:
    explicit ScratchFolder(const std::string &name)
        : path_(std::filesystem::temp_directory_path() /
                ("orucnv-test-" + name + "-" + std::to_string(::getpid()))) {
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path &Path() const { return path_; }
    std::string operator/(const std::string &name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

// `shell` runs before the tool in the same shell (a cd, a umask, a limit, variables); the
// tool is exec'd, so its exit status or signal is the run's.
inline ToolRun RunTool(const std::vector<std::string> &args, const std::string &stdinPath = "",
                       const std::string &shell = "") {
    static int counter = 0;
    const auto base =
        std::filesystem::temp_directory_path() /
        ("orucnv-run-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::string command = shell.empty() ? std::string() : shell + "; exec ";
    command.append(ShellQuote(ORUCNV_TOOL_PATH));
    for (const std::string &a : args) {
        command.push_back(' ');
        command.append(ShellQuote(a));
    }
    command.append(" >");
    command.append(ShellQuote(base.string() + ".out"));
    command.append(" 2>");
    command.append(ShellQuote(base.string() + ".err"));
    if (!stdinPath.empty()) {
        command.append(" <");
        command.append(ShellQuote(stdinPath));
    }
    ToolRun run;
    const int status = std::system(command.c_str());
    run.exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = Slurp(base.string() + ".out");
    run.err = Slurp(base.string() + ".err");
    std::filesystem::remove(base.string() + ".out");
    std::filesystem::remove(base.string() + ".err");
    return run;
}

inline void WriteFile(const std::string &path, const std::vector<std::uint8_t> &bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

inline std::size_t LineCount(const std::string &s) {
    std::size_t n = 0;
    for (const char c : s) {
        n += c == '\n';
    }
    return n;
}

}  // namespace orucnv::testing
