/*
 * Moves whole files between memory and disk and tells each failure as one line of text. Reading
 * goes through ReadInput with its default limits; writing goes through WriteFileAtomically, whose
 * outcome and errno value become the message. CreationError and ScratchFile make up their file
 * names from a clock stamp and one counter they share.
 */
#include "common/file_io.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "common/atomic_file.h"
#include "common/file_names.h"
#include "common/file_read.h"

namespace orucnv::common {
namespace {

struct FileCloser {
    void operator()(std::FILE *f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Raised on each use, so two names made in this process differ even when the clock gives both the
// same stamp.
std::atomic<unsigned> scratchNumber{0};

}  // namespace

std::string FailureLine(const std::string &name, const std::string &what, int systemError) {
    std::string line = name + ": " + what;
    if (systemError != 0) {
        line += ": ";
        line += std::strerror(systemError);
    }
    return line;
}

std::optional<Bytes> ReadWholeFile(const std::string &path, std::string &error) {
    auto input = ReadInput(path, error);
    if (!input) {
        return std::nullopt;
    }
    return std::move(input->bytes);
}

bool WriteWholeFile(const std::string &path, std::span<const std::uint8_t> bytes,
                    std::string &error) {
    if (path == "-") {
        // Cleared first, so a failure that sets no errno value is told without a reason instead of
        // with a stale one. The flush belongs to the test because fwrite may only have filled the
        // buffer.
        errno = 0;
        if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() ||
            std::fflush(stdout) != 0) {
            error = FailureLine("standard output", "cannot write", errno);
            return false;
        }
        return true;
    }
    WriteFailure failure;
    switch (WriteFileAtomically(path.c_str(), bytes.data(), bytes.size(), failure)) {
        case WriteOutcome::Written:
            return true;
        case WriteOutcome::CannotCreate:
            error = FailureLine(path, "cannot create", failure.systemError);
            return false;
        case WriteOutcome::WriteFailed:
            error = FailureLine(
                path, failure.renaming ? "cannot rename the new file over it" : "cannot write",
                failure.systemError);
            return false;
        case WriteOutcome::OutOfMemory:
            error = path + ": cannot write: out of memory";
            return false;
    }
    return false;
}

int CreationError(const std::string &path) {
    std::error_code ec;
    const std::filesystem::path target = NativePath(path);
    if (std::filesystem::is_directory(target, ec)) {
        return EISDIR;
    }
    std::filesystem::path folder = target.parent_path();
    // A bare name such as a.wav has no parent path; its probe goes into the current folder.
    if (folder.empty()) {
        folder = ".";
    }
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    const std::string probe = NameOf(folder / (".orucnv-probe-" + std::to_string(stamp) + "-" +
                                               std::to_string(scratchNumber.fetch_add(1))));
    errno = 0;
    FilePtr made(OpenFile(probe, "wb"));
    if (!made) {
        // Returning 0 would say that a file can be made, so a failure without an errno value
        // becomes EIO.
        return errno != 0 ? errno : EIO;
    }
    // Closed before the removal, since Windows refuses to remove a file that fopen still holds
    // open.
    made.reset();
    std::filesystem::remove(NativePath(probe), ec);
    return 0;
}

// Only makes the name; creating the file is left to whoever uses Path().
ScratchFile::ScratchFile() {
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
    if (ec) {
        dir = ".";
    }
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    // The temporary folder's name may hold any character (a user's name is part of it).
    path_ = NameOf(dir / ("orucnv-" + std::to_string(stamp) + "-" +
                          std::to_string(scratchNumber.fetch_add(1)) + ".mid"));
}

ScratchFile::~ScratchFile() {
    std::error_code ec;
    std::filesystem::remove(NativePath(path_), ec);
}

}  // namespace orucnv::common
