#include "common/file_read.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>

#include "common/file_io.h"
#include "common/file_names.h"
#include "common/standard_streams.h"

namespace orucnv::common {
namespace {

// "cannot open", or "cannot open the tag file" for an input the caller names.
std::string Doing(const char *doing, const ReadLimits &limits) {
    return limits.what.empty() ? std::string(doing) : std::string(doing) + " " + limits.what;
}

struct FileCloser {
    void operator()(std::FILE *f) const { std::fclose(f); }
};

// Reads into bytes[filled, end) until it is full or the file ends; returns the new fill.
std::size_t Fill(std::FILE *file, std::vector<std::uint8_t> &bytes, std::size_t filled,
                 std::size_t end) {
    while (filled < end) {
        const std::size_t got = std::fread(bytes.data() + filled, 1, end - filled, file);
        filled += got;
        if (got == 0) {
            break;
        }
    }
    return filled;
}

std::string TooLarge(const std::string &name, std::uint64_t most) {
    if (most == kLargestInput) {
        return name + ": more than 4 GiB, the most the library takes";
    }
    return name + ": more than " + std::to_string(most) + " bytes";
}

}  // namespace

std::optional<InputBytes> ReadOpenFile(std::FILE *file, const std::string &name, std::string &error,
                                       const ReadLimits &limits) {
    const OpenFileFacts facts = DescribeOpenFile(file);
    InputBytes input;
    input.stream = facts.stream;
    std::vector<std::uint8_t> &bytes = input.bytes;
    if (!facts.stream && facts.size && *facts.size > limits.most && !limits.stopAtMost) {
        error = TooLarge(name, limits.most);
        return std::nullopt;
    }
    // One byte past the cap tells an input that holds more from one that holds exactly that.
    const std::uint64_t wanted =
        std::min<std::uint64_t>(limits.stopAtMost ? limits.most : limits.most + 1,
                                std::numeric_limits<std::size_t>::max() / 2);
    // A regular file's size is the system's, not a claim of the file's own: it sizes the
    // buffer, so the bytes are read once into their final place.
    const bool sized = !facts.stream && facts.size;
    const std::uint64_t first = sized ? *facts.size : kHeadBytes;
    bytes.resize(static_cast<std::size_t>(std::min(wanted, first)));
    std::size_t filled = Fill(file, bytes, 0, std::min(bytes.size(), kHeadBytes));
    bool ended = filled < std::min(bytes.size(), kHeadBytes);
    // Only an input of unknown length is judged by its head: a regular file's length is known
    // and capped, and some formats are read only as a whole (a reader that checks the length
    // its header implies), so it is read whole and judged by its reader.
    if (limits.headCheck && !sized) {
        const std::string reason =
            limits.headCheck(std::span<const std::uint8_t>(bytes.data(), filled));
        if (!reason.empty()) {
            error = name + ": cannot read as a sound: " + reason;
            return std::nullopt;
        }
    }
    if (!ended) {
        filled = Fill(file, bytes, filled, bytes.size());
        ended = filled < bytes.size();
    }
    if (!ended && sized && filled < wanted) {
        // The whole size was read; a file that grew meanwhile reads on as a stream.
        std::uint8_t probe = 0;
        ended = std::fread(&probe, 1, 1, file) == 0;
        if (!ended) {
            bytes.push_back(probe);
            ++filled;
        }
    }
    while (!ended && filled < wanted) {
        if (filled == bytes.size()) {
            // Half as much again, up to the cap.
            const std::uint64_t grown = std::min<std::uint64_t>(
                wanted, std::max<std::uint64_t>(bytes.size() + bytes.size() / 2, kHeadBytes));
            bytes.resize(static_cast<std::size_t>(grown));
        }
        const std::size_t before = filled;
        filled = Fill(file, bytes, filled, bytes.size());
        ended = filled < bytes.size() || filled == before;
    }
    if (std::ferror(file)) {
        error = FailureLine(name, Doing("cannot read", limits), errno);
        return std::nullopt;
    }
    if (filled > limits.most) {
        error = TooLarge(name, limits.most);
        return std::nullopt;
    }
    bytes.resize(filled);
    if (bytes.capacity() - bytes.size() > bytes.size() / 8 + kHeadBytes) {
        bytes.shrink_to_fit();
    }
    return input;
}

namespace {

using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Opens `path` for reading; nothing, with the failure in `error`, for a folder or a file that
// cannot be opened.
FilePtr OpenForReading(const std::string &path, std::string &error, const ReadLimits &limits) {
    std::error_code ec;
    if (std::filesystem::is_directory(NativePath(path), ec)) {
        error = FailureLine(path, Doing("cannot read", limits), EISDIR);
        return nullptr;
    }
    FilePtr file(OpenFile(path, "rb"));
    if (!file) {
        error = FailureLine(path, Doing("cannot open", limits), errno);
    }
    return file;
}

}  // namespace

std::optional<InputBytes> ReadInput(const std::string &path, std::string &error,
                                    const ReadLimits &limits) {
    if (path == "-") {
        UseBinaryStandardStreams();
        return ReadOpenFile(stdin, "standard input", error, limits);
    }
    const FilePtr file = OpenForReading(path, error, limits);
    if (!file) {
        return std::nullopt;
    }
    return ReadOpenFile(file.get(), path, error, limits);
}

std::optional<InputImage> ReadInputImage(const std::string &path, std::string &error,
                                         const ReadLimits &limits) {
    const auto read = [](std::optional<InputBytes> input) -> std::optional<InputImage> {
        if (!input) {
            return std::nullopt;
        }
        return InputImage{std::move(input->bytes), input->stream};
    };
    if (path == "-") {
        return read(ReadInput(path, error, limits));
    }
    const FilePtr file = OpenForReading(path, error, limits);
    if (!file) {
        return std::nullopt;
    }
    const OpenFileFacts facts = DescribeOpenFile(file.get());
    if (!facts.stream && facts.size && *facts.size >= limits.smallestMapped &&
        *facts.size <= limits.most) {
        if (MappedFile mapped = MappedFile::Map(file.get(), *facts.size); mapped.IsMapped()) {
            return InputImage{ByteImage(std::move(mapped)), false};
        }
    }
    return read(ReadOpenFile(file.get(), path, error, limits));
}

}  // namespace orucnv::common
