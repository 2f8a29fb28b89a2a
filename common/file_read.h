// Reading a whole input, a file or standard input, with a cap: nothing reads without end, and
// an input that is plainly not what the caller wants is refused from its first bytes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/byte_image.h"

namespace orucnv::common {

// The library takes an image of at most 0xFFFFFFFF bytes (its size is a 32-bit count).
inline constexpr std::uint64_t kLargestInput = 0xFFFFFFFFu;
// How much of an input a HeadCheck sees (all of it when the input is shorter).
inline constexpr std::size_t kHeadBytes = 65536;

// Looks at the first bytes of an input; returns "" to read on, else why the input is refused.
using HeadCheck = std::function<std::string(std::span<const std::uint8_t> head)>;

// The smallest regular file that is mapped rather than read (ReadInputImage): below it the two
// cost about the same in a fresh process.
inline constexpr std::uint64_t kSmallestMappedFile = 1u << 20;

struct ReadLimits {
    std::uint64_t most = kLargestInput;  // bytes read at most
    bool stopAtMost = false;             // true: keep the first `most` bytes; false: refuse more
    HeadCheck headCheck;  // judges the first bytes of a stream (an input of unknown length);
                          // none: every input is read on. A regular file is read whole.
    // What the input is, for its failure lines ("cannot open the tag file"); empty: nothing.
    std::string what;
    // ReadInputImage maps a regular file of at least this many bytes.
    std::uint64_t smallestMapped = kSmallestMappedFile;
};

struct InputBytes {
    std::vector<std::uint8_t> bytes;
    bool stream = false;  // a pipe, socket or device, not a regular file
};

// Facts of an open file that the operating system knows (platform part).
struct OpenFileFacts {
    bool stream = false;                // a pipe, socket or character device
    std::optional<std::uint64_t> size;  // a regular file's size, when the system tells it
};
OpenFileFacts DescribeOpenFile(std::FILE *file);

// Reads `path`, or standard input for "-". A regular file is read in one buffer of its size
// (more is taken if it grew meanwhile); a stream grows its buffer as bytes arrive. Returns
// nullopt with one line naming the input in `error` when it cannot be opened or read, holds
// more than `limits.most` bytes (unless stopAtMost), or the head check refuses a stream.
std::optional<InputBytes> ReadInput(const std::string &path, std::string &error,
                                    const ReadLimits &limits = {});

// The same on a file already open for reading; `name` names it in errors.
std::optional<InputBytes> ReadOpenFile(std::FILE *file, const std::string &name, std::string &error,
                                       const ReadLimits &limits = {});

struct InputImage {
    ByteImage bytes;
    bool stream = false;  // a pipe, socket or device, not a regular file
};

// ReadInput, except that a regular file of limits.smallestMapped bytes or more is mapped
// instead of read where the system maps files: its bytes are then taken from the system's
// cache as they are touched. Standard input, streams and smaller files are read.
std::optional<InputImage> ReadInputImage(const std::string &path, std::string &error,
                                         const ReadLimits &limits = {});

}  // namespace orucnv::common
