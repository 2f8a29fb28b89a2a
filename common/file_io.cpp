#include "common/file_io.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "common/atomic_file.h"

namespace orucnv::common {
namespace {

struct FileCloser {
    void operator()(std::FILE *f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Reads a stream to its end without trusting any size it reports.
bool ReadAll(std::FILE *f, Bytes &out) {
    std::uint8_t buffer[65536];
    for (;;) {
        const std::size_t n = std::fread(buffer, 1, sizeof buffer, f);
        out.insert(out.end(), buffer, buffer + n);
        if (n < sizeof buffer) {
            return std::ferror(f) == 0;
        }
    }
}

std::atomic<unsigned> scratchNumber{0};

}  // namespace

std::optional<Bytes> ReadWholeFile(const std::string &path, std::string &error) {
    Bytes bytes;
    if (path == "-") {
        if (!ReadAll(stdin, bytes)) {
            error = "cannot read standard input";
            return std::nullopt;
        }
        return bytes;
    }
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        error = "cannot read " + path + ": it is a folder";
        return std::nullopt;
    }
    FilePtr f(std::fopen(path.c_str(), "rb"));
    if (!f) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    if (!ReadAll(f.get(), bytes)) {
        error = "cannot read " + path;
        return std::nullopt;
    }
    return bytes;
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
    path_ = (dir / ("orucnv-" + std::to_string(stamp) + "-" +
                    std::to_string(scratchNumber.fetch_add(1)) + ".mid"))
                .string();
}

ScratchFile::~ScratchFile() {
    std::error_code ec;
    std::filesystem::remove(path_, ec);
}

}  // namespace orucnv::common
