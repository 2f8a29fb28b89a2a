#include "common/file_io.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "common/atomic_file.h"
#include "common/file_names.h"
#include "common/file_read.h"

namespace orucnv::common {
namespace {

std::atomic<unsigned> scratchNumber{0};

}  // namespace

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
        if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() ||
            std::fflush(stdout) != 0) {
            error = "cannot write standard output";
            return false;
        }
        return true;
    }
    switch (WriteFileAtomically(path.c_str(), bytes.data(), bytes.size())) {
        case WriteOutcome::Written:
            return true;
        case WriteOutcome::CannotCreate:
            error = "cannot create " + path + " (is its folder there and writable?)";
            return false;
        case WriteOutcome::WriteFailed:
            error = "writing " + path + " failed";
            return false;
        case WriteOutcome::OutOfMemory:
            error = "out of memory writing " + path;
            return false;
    }
    return false;
}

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
