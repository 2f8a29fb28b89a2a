// Reading an input file, or standard input to its end.
#include <cerrno>
#include <cstring>
#include <memory>

#include "common/standard_streams.h"
#include "prepare/prepare.h"

namespace orucnv::prepare {
namespace {

struct CloseFile {
    void operator()(std::FILE *file) const noexcept { std::fclose(file); }
};

}  // namespace

std::vector<uint8_t> ReadStreamToEnd(std::FILE *stream) {
    std::vector<uint8_t> bytes;
    constexpr size_t kStep = 1 << 16;
    for (;;) {
        const size_t done = bytes.size();
        bytes.resize(done + kStep);
        const size_t got = std::fread(bytes.data() + done, 1, kStep, stream);
        bytes.resize(done + got);
        if (got < kStep) {
            break;
        }
    }
    if (std::ferror(stream)) {
        throw PrepareError(std::string("read failed: ") + std::strerror(errno));
    }
    return bytes;
}

std::vector<uint8_t> ReadInputBytes(const std::string &path) {
    if (path == "-") {
        common::UseBinaryStandardStreams();
        try {
            return ReadStreamToEnd(stdin);
        } catch (const PrepareError &error) {
            throw PrepareError(std::string("standard input: ") + error.what());
        }
    }
    std::unique_ptr<std::FILE, CloseFile> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        throw PrepareError(path + ": " + std::strerror(errno));
    }
    try {
        return ReadStreamToEnd(file.get());
    } catch (const PrepareError &error) {
        throw PrepareError(path + ": " + error.what());
    }
}

}  // namespace orucnv::prepare
