// One conversion of a sound file: read, prepared where the library would not take it as it
// stands, then one call of OruCnv.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "orucnv/orucnv.h"
#include "prepare/adpcm_search.h"
#include "prepare/prepare.h"
#include "prepare/prepare_options.h"

namespace orucnv::tool {

struct ConvertOptions {
    std::uint32_t mode = ORUCNV_MODE_ADPCM4;
    std::uint8_t codeType = 0;
    std::uint8_t classByte = 0xF8;
    // Text of each of the thirteen slots, raw bytes.
    std::vector<std::string> texts = std::vector<std::string>(ORUCNV_TEXT_SLOT_COUNT);
    prepare::PrepareFlags prepare;
    // Rewrite the header length field from the device form (14) to the standard 6, for desktop
    // MIDI software; the device itself expects 14.
    bool standardHeader = false;
    // --quality: the searched encoding replaces the prepared samples (4-bit ADPCM only).
    prepare::Quality quality = prepare::Quality::Standard;
    // The largest device file to make (--max-size): the rate is chosen to fit, or the input
    // refused.
    std::optional<std::uint64_t> maxSize;
    // Regular inputs of this many bytes or more are mapped rather than read.
    std::uint64_t smallestMappedInput = common::kSmallestMappedFile;

    bool Pcm8() const { return ORUCNV_MODE_BYTE(mode) == ORUCNV_MODE_BYTE_PCM8; }
};

struct ConversionResult {
    bool ok = false;
    bool called = false;                // OruCnv was called (not refused before)
    std::int32_t value = 0;             // OruCnv's return value
    std::uint32_t code = 0;             // the result code when the call failed
    std::string error;                  // a failure before the call: reading or preparing the input
    bool errorNamesFile = false;        // the error begins with the file it is about
    bool usage = false;                 // the error is the request's fault (a cut past the end)
    int systemError = 0;                // the system's reason for a failed write, when known
    std::vector<std::string> notes;     // what preparation did, one line each
    std::vector<std::string> warnings;  // what the user may not expect of the result
    std::string output;                 // the output as the user knows it, for failures
    // What the library was handed: its rate and channels, and whether it was the input's own
    // bytes (what a rendition is compared against).
    std::uint32_t rate = 0;
    std::uint16_t channels = 0;
    bool passedThrough = false;
    // One line, "FILE: what failed: reason", naming the file once: `input`, or the output when
    // writing it failed.
    std::string Describe(const std::string &input) const;
};

// Decoder libraries' own lines as notes of the input ("decoder: ...").
std::vector<std::string> DecoderNotes(const std::vector<std::string> &lines);

// Converts the sound in `input` ("-" for standard input) into the file `output`: the boundary
// of one input, so any failure (thrown inside, as the tool reports them) comes back in `error`
// and a batch goes on with the other inputs. With
// --dry-run it prepares only and puts the description of the result in the notes.
ConversionResult ConvertFile(const std::string &input, const std::string &output,
                             const ConvertOptions &options);

// convert's options from the words a user types after `orucnv convert`, parsed by convert's own
// declarations, for a host that names no file (the page): inputs, -o, --tag-file and --dry-run
// are refused. An empty string, or the usage error in convert's words.
std::string TakeConvertOptions(const std::vector<std::string> &words, ConvertOptions &options);

// Turns a device file's header into the standard form: the length field says 14 while only the
// 6 header bytes follow (the first track starts at offset 14); readers that trust the field land
// 8 bytes into the track. The standard field is 6, every other byte stays. False when the bytes
// are not a device-form header.
bool UseStandardHeaderLength(std::vector<std::uint8_t> &file);

// One call of OruCnv on an image already prepared.
ConversionResult ConvertImage(std::span<const std::uint8_t> image, const std::string &output,
                              const ConvertOptions &options);

// ConvertImage on a prepared input, whose bytes may be a mapped file: they are read through
// first, and a file that shrank by then fails as an input that cannot be read before anything
// is written. One that shrinks during the call fails the same way after it (the library has
// read zeros where the file was cut, and its converter has written the output of them).
ConversionResult ConvertPrepared(const prepare::PreparedInput &prepared, const std::string &output,
                                 const ConvertOptions &options);

// One line for each text the library will not keep as given: longer than the 256 bytes it
// keeps, or (code type 0x23) not convertible from the user's character set, so stored empty.
// The library itself is asked: the texts go through OruCnv once with a sound of two silent
// frames, and the contents data block of that small file is read back.
std::vector<std::string> TextWarnings(const ConvertOptions &options);

}  // namespace orucnv::tool
