// Input preparation for the orucnv command: turns any sound the tool can read into an image the
// library accepts, or hands the file's own bytes over untouched when the library accepts them.
//
// The input's chunks are walked once (prepare/chunk_facts.h), its sizes read as rule 2 repairs
// them: the repair, the declared format of rule 4 and the check for headers on which the decoder
// would read forever (prepare/decoder_loops.h) all take their facts from that walk, and rule 3 is
// the core's own examination of the image.
//
// Decision rules of PrepareInput, in order:
//  1. asIs: the bytes go over unchanged, nothing is read or checked.
//  2. A RIFF/WAVE or FORM/AIFF image whose size fields promise more than its bytes hold is
//     repaired: the sizes are set to what the bytes hold, and a note says so. Placeholders are
//     only the values a program that could not seek back on a pipe writes (0xFFFFFFFF, zero
//     FORM, frame-count and SSND sizes, sizes just below 2 GiB); any other size beyond the
//     bytes means the input was cut short ("the file ends after N of the M bytes its header
//     declares"). The repair is made in a copy, or in the bytes themselves when they are handed
//     over (PrepareInput of an InputFile).
//  3. When the image is one the library takes as it stands for the chosen encoding (WAVE format
//     tag 1 or plain AIFF; 16-bit samples, or 8-bit ones with 8-bit PCM only; 1 or 2 channels;
//     a rate inside RateLimits) and the options ask for no change (no forced mono on a stereo
//     sound, no other rate, no gain, no normalisation, no cut or fade), it goes over as it is: the
//     caller's bytes untouched (passedThrough), or the repaired copy.
//  4. Otherwise a header declaring a rate outside kLowestPlausibleRate..kHighestPlausibleRate,
//     or WAVE samples that fill no whole bytes, is refused as damaged. Anything else is decoded
//     (every format libsndfile reads) block by block into a 16-bit PCM WAVE image, each step
//     only when needed and each reported in a note:
//     - cut and fades (options.cut), first, at the sound's own rate and channels: the frames
//       before the start are dropped, at most the duration is kept, and raised-cosine fades
//       lead in from and out to silence; a start past the end or a fade longer than what is
//       kept throws PrepareUsageError; the kept samples are otherwise exact;
//     - channels: more than two are mixed down to stereo; mono forces one channel; a stereo sound
//       asked for a rate that only mono allows (8-bit PCM at 6001..12000 Hz, ADPCM at
//       12001..24000 Hz) is mixed down to mono;
//     - rate: resampled with soxr at its high-quality setting to the requested rate, or else to
//       the sound's own rate clamped into RateLimits (so 44100 Hz becomes the highest rate
//       allowed, and nothing is resampled upwards unless it is below the lowest);
//       a requested rate outside RateLimits is written into the header as asked, without
//       resampling, so that the library refuses it with its own rate code (0xFA000005);
//     - gain (gainDb) then normalisation (peak to -1 dBFS), on the floating-point samples;
//     - to 16 bits, with TPDF dither whenever the samples carry more than 16 bits (24-bit, 32-bit,
//       float, compressed sources, or any step above); dither false rounds instead. Samples of
//       8-bit and 16-bit sources that no step touched are carried over exactly.
//
// Builds without libsndfile and soxr (a Windows build configured with ORUCNV_WINDOWS_PREPARE=OFF)
// do steps 1 to 3 only and refuse every input that would need step 4 with a PrepareError that
// says why.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/byte_image.h"
#include "common/file_read.h"
#include "prepare/cut_options.h"

namespace orucnv::prepare {

// Where an input's bytes come from: a regular file, or a stream (a pipe, socket or device).
// Only a stream explains placeholder sizes by a pipe.
enum class InputOrigin { File, Stream };

// The sample rates a header can plausibly declare, inclusive; any other is a damaged header
// and the input is refused before anything is made of it.
inline constexpr double kLowestPlausibleRate = 1000.0;
inline constexpr double kHighestPlausibleRate = 768000.0;

// True when this build can decode, mix, resample and requantise (libsndfile and soxr present).
bool PreparationAvailable() noexcept;

// The library's sample-rate limits, inclusive, for an encoding and channel count.
struct RateRange {
    std::uint32_t lowest;
    std::uint32_t highest;
};
RateRange RateLimits(bool pcm8, std::uint16_t channels) noexcept;
bool RateAllowed(bool pcm8, std::uint16_t channels, std::uint32_t rate) noexcept;

struct PrepareOptions {
    bool pcm8 = false;                  // the encoding chosen: false 4-bit ADPCM, true 8-bit PCM
    bool asIs = false;                  // hand the bytes over unchanged (--as-is)
    bool mono = false;                  // force one channel (--mono)
    std::optional<std::uint32_t> rate;  // the stream rate asked for (--rate N)
    double gainDb = 0.0;                // gain in decibels before the 16-bit step (--gain DB)
    bool normalize = false;             // peak to -1 dBFS after the gain (--normalize)
    bool dither = true;                 // TPDF dither when reducing bit depth (false: --no-dither)
    CutOptions cut;                     // the part kept and its fades, before every other step
    std::uint64_t largestImage = 0xFFFFFFFE;  // a larger prepared image is refused (the library
                                              // takes at most 4 GiB)
    unsigned threads = 1;  // the threads a preparation may use: 1 works on the calling thread
                           // alone, more run its steps as stages side by side (same bytes)
};

// Why an input is refused when its file was cut short by another program while its mapped
// bytes were read (common/mapped_file.h).
inline constexpr const char *kShrankWhileRead = "cannot read: the file shrank while it was read";

// Refusal of an input: the message is one line for standard error, without a prefix.
class PrepareError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Throws PrepareError(kShrankWhileRead) when `bytes` are a mapped file that was cut short while
// they were read: what was read of them is then not the file.
inline void RefuseIfShrunk(const common::ByteImage &bytes) {
    if (!bytes.Intact()) {
        throw PrepareError(kShrankWhileRead);
    }
}

// A refusal that is the user's request at fault, not the input: a cut that starts past the end
// of the sound, a fade longer than what remains.
class PrepareUsageError : public PrepareError {
  public:
    using PrepareError::PrepareError;
};

struct PreparedInput {
    common::ByteImage image;         // what to hand to OruCnv
    bool passedThrough = false;      // image is the caller's bytes, unchanged
    std::vector<std::string> notes;  // one line each for standard error, e.g.
                                     // "prepared: 48000 Hz stereo 24-bit -> 24000 Hz mono 16-bit"
    // Facts of the image handed over (after asIs: whatever could be read of it, else zeros).
    std::uint32_t rate = 0;
    std::uint16_t channels = 0;
    std::uint16_t bits = 0;  // 16, or 8 for an 8-bit sound passed through
    std::uint64_t frames = 0;
    double durationSeconds = 0.0;   // frames / rate, 0 when the rate is 0
    std::uint64_t streamBytes = 0;  // size of the device stream the library will encode
};

// Decides and, where needed, prepares. Throws PrepareError for an input that cannot be read or
// prepared, std::bad_alloc when memory runs out.
PreparedInput PrepareInput(std::span<const std::uint8_t> fileBytes, const PrepareOptions &options,
                           InputOrigin origin = InputOrigin::File);

// An input as read (a large regular file mapped), with where it came from.
struct InputFile {
    common::ByteImage bytes;
    InputOrigin origin = InputOrigin::File;
};

// The same on bytes it may keep: an image handed over as it stands is these bytes (moved, not
// copied), and a repair of size fields is made in them. Throws PrepareError when the bytes are
// a mapped file that shrank while they were decoded.
PreparedInput PrepareInput(InputFile &&input, const PrepareOptions &options);

// Decoded sound: interleaved samples, full scale +-1.0.
struct AudioFrames {
    std::uint32_t rate = 0;
    std::uint16_t channels = 0;
    std::vector<float> samples;
    std::uint64_t Frames() const noexcept { return channels ? samples.size() / channels : 0; }
};

// Decodes any input the tool reads (placeholder sizes repaired as in PrepareInput), as the
// reference for a signal-to-noise figure. Without libsndfile only 8/16-bit PCM WAVE and AIFF.
AudioFrames DecodeInput(std::span<const std::uint8_t> fileBytes);

// The samples of an 8- or 16-bit PCM WAVE or AIFF image the library's readers read to the end,
// exactly as stored (full scale +-1.0), read without any library whatever the build: an image
// that went over as it stands, or a 16-bit WAVE file read back. Throws PrepareError for
// anything else.
AudioFrames DecodeNativePcm(std::span<const std::uint8_t> image);

// The same sound at another rate and channel count (mix-down and soxr as in PrepareInput, no
// requantisation), so a device rendition can be compared sample for sample. Without soxr a rate
// change throws PrepareError.
AudioFrames ConformAudio(const AudioFrames &audio, std::uint32_t rate, std::uint16_t channels);

// Size of the stream the library encodes from `frames` frames.
std::uint64_t StreamBytes(bool pcm8, std::uint16_t channels, std::uint64_t frames) noexcept;

// "" when `head`, the first bytes of an input (all of it when short), may begin a sound this
// build reads; else why not, so an endless or foreign stream is refused before it is read.
std::string SoundHeadCheck(std::span<const std::uint8_t> head);

// Reads a whole file, or standard input to its end for "-", at most 4 GiB (the most the library
// takes); unless `asIs`, an input whose first bytes are no sound (SoundHeadCheck) is refused
// before the rest is read. A regular file of `smallestMapped` bytes or more is mapped instead of
// read (where the system maps files). Throws PrepareError naming the path.
InputFile ReadInputFile(const std::string &path, bool asIs = false,
                        std::uint64_t smallestMapped = common::kSmallestMappedFile);

}  // namespace orucnv::prepare
