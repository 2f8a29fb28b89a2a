// Any format libsndfile reads, from memory through its virtual I/O.
#include <sndfile.h>

#include <algorithm>
#include <memory>
#include <string_view>

#include "prepare/decoder.h"
#include "prepare/decoder_loops.h"
#include "prepare/foreign_formats.h"
#include "prepare/watchdog.h"

namespace orucnv::prepare {
namespace {

// The cursor libsndfile moves through the callbacks below. It views bytes it does not own, and
// position stays within 0 to the size: Read relies on that for its count.
struct MemoryFile {
    explicit MemoryFile(std::span<const std::uint8_t> image) : bytes(image) {}
    std::span<const std::uint8_t> bytes;
    sf_count_t position = 0;
};

sf_count_t Length(void *user) {
    return static_cast<MemoryFile *>(user)->bytes.size();
}

// SEEK_SET is the case neither test below matches, so its base stays 0. With 100 bytes and the
// position at 40, SEEK_CUR by 60 lands on the end and is allowed, while 61 is refused.
sf_count_t Seek(sf_count_t offset, int whence, void *user) {
    auto *file = static_cast<MemoryFile *>(user);
    const sf_count_t size = static_cast<sf_count_t>(file->bytes.size());
    sf_count_t base = 0;
    if (whence == SEEK_CUR) {
        base = file->position;
    }
    if (whence == SEEK_END) {
        base = size;
    }
    // libsndfile passes offsets read from the file: compare before adding, so no sum overflows.
    if (offset < -base || offset > size - base) {
        // A refused seek leaves the position where it was.
        return -1;
    }
    file->position = base + offset;
    return file->position;
}

sf_count_t Read(void *out, sf_count_t count, void *user) {
    auto *file = static_cast<MemoryFile *>(user);
    const sf_count_t size = static_cast<sf_count_t>(file->bytes.size());
    // Near the end the read is short: 16 bytes asked for at position 90 of 100 give 10, and at the
    // end 0. A negative count gives 0 too.
    const sf_count_t n = std::clamp<sf_count_t>(count, 0, size - file->position);
    std::copy_n(file->bytes.data() + file->position, n, static_cast<std::uint8_t *>(out));
    file->position += n;
    return n;
}

// Fills the write slot of the callback table; the file is opened for reading only, and no byte is
// ever taken.
sf_count_t Write(const void *, sf_count_t, void *) {
    return 0;
}

sf_count_t Tell(void *user) {
    return static_cast<MemoryFile *>(user)->position;
}

struct CloseSndfile {
    void operator()(SNDFILE *file) const noexcept { sf_close(file); }
};
using SndfileHandle = std::unique_ptr<SNDFILE, CloseSndfile>;

// The mask drops the sample format and byte order bits, leaving the container. Those not named
// here are asked of libsndfile, and "sound" is the last resort.
std::string ContainerName(int format) {
    switch (format & SF_FORMAT_TYPEMASK) {
        case SF_FORMAT_WAV:
        case SF_FORMAT_WAVEX:
            return "WAVE";
        case SF_FORMAT_AIFF:
            return "AIFF";
        case SF_FORMAT_FLAC:
            return "FLAC";
        case SF_FORMAT_OGG:
            return "Ogg";
        case SF_FORMAT_W64:
            return "W64";
        case SF_FORMAT_RF64:
            return "RF64";
        case SF_FORMAT_CAF:
            return "CAF";
        case SF_FORMAT_AU:
            return "AU";
        case SF_FORMAT_MPEG:
            return "MPEG";
        default:
            break;
    }
    SF_FORMAT_INFO info{};
    info.format = format & SF_FORMAT_TYPEMASK;
    // This command returns 0 on success, unlike the channel map query below, which returns
    // SF_TRUE. It concerns the library and not one file, so no handle is needed.
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) == 0 && info.name) {
        return info.name;
    }
    return "sound";
}

std::string SampleFormatName(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
            return "8-bit";
        case SF_FORMAT_PCM_16:
            return "16-bit";
        case SF_FORMAT_PCM_24:
            return "24-bit";
        case SF_FORMAT_PCM_32:
            return "32-bit";
        case SF_FORMAT_FLOAT:
            return "32-bit float";
        case SF_FORMAT_DOUBLE:
            return "64-bit float";
        case SF_FORMAT_ULAW:
            return "u-law";
        case SF_FORMAT_ALAW:
            return "A-law";
        case SF_FORMAT_VORBIS:
            return "Vorbis";
        case SF_FORMAT_OPUS:
            return "Opus";
        default:
            // Every other coding ends here, the ADPCM kinds among them.
            return "compressed";
    }
}

// True where 16 bits hold each stored sample without loss: an 8-bit value is just a 16-bit one
// with its low byte zero. Every other coding, u-law and A-law included, answers false.
bool Exact16(int format) {
    const int sub = format & SF_FORMAT_SUBMASK;
    return sub == SF_FORMAT_PCM_S8 || sub == SF_FORMAT_PCM_U8 || sub == SF_FORMAT_PCM_16;
}

// Several positions may share one speaker: top front and top rear left both become TopLeft, and
// mono counts as the front centre. Positions without a counterpart become Unknown, so the list
// keeps one entry per channel.
Speaker FromChannelMap(int position) {
    switch (position) {
        case SF_CHANNEL_MAP_LEFT:
        case SF_CHANNEL_MAP_FRONT_LEFT:
            return Speaker::FrontLeft;
        case SF_CHANNEL_MAP_RIGHT:
        case SF_CHANNEL_MAP_FRONT_RIGHT:
            return Speaker::FrontRight;
        case SF_CHANNEL_MAP_MONO:
        case SF_CHANNEL_MAP_CENTER:
        case SF_CHANNEL_MAP_FRONT_CENTER:
            return Speaker::FrontCenter;
        case SF_CHANNEL_MAP_LFE:
            return Speaker::LowFrequency;
        case SF_CHANNEL_MAP_REAR_LEFT:
            return Speaker::BackLeft;
        case SF_CHANNEL_MAP_REAR_RIGHT:
            return Speaker::BackRight;
        case SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER:
            return Speaker::FrontLeftOfCenter;
        case SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER:
            return Speaker::FrontRightOfCenter;
        case SF_CHANNEL_MAP_REAR_CENTER:
            return Speaker::BackCenter;
        case SF_CHANNEL_MAP_SIDE_LEFT:
            return Speaker::SideLeft;
        case SF_CHANNEL_MAP_SIDE_RIGHT:
            return Speaker::SideRight;
        case SF_CHANNEL_MAP_TOP_CENTER:
            return Speaker::TopCenter;
        case SF_CHANNEL_MAP_TOP_FRONT_LEFT:
        case SF_CHANNEL_MAP_TOP_REAR_LEFT:
            return Speaker::TopLeft;
        case SF_CHANNEL_MAP_TOP_FRONT_RIGHT:
        case SF_CHANNEL_MAP_TOP_REAR_RIGHT:
            return Speaker::TopRight;
        default:
            return Speaker::Unknown;
    }
}

std::vector<Speaker> Speakers(SNDFILE *file, std::uint16_t channels) {
    std::vector<int> map(channels);
    if (sf_command(file, SFC_GET_CHANNEL_MAP_INFO, map.data(),
                   static_cast<int>(map.size() * sizeof(int))) != SF_TRUE) {
        // Files without a channel map get the usual layout for their channel count.
        return DefaultSpeakers(channels);
    }
    std::vector<Speaker> speakers;
    speakers.reserve(map.size());
    for (int position : map) {
        speakers.push_back(FromChannelMap(position));
    }
    return speakers;
}

// Checks for inputs known to trap the decoder before libsndfile sees a byte, and throws for them.
// An ordinary open failure gives an empty handle instead, which callers must test. libsndfile
// keeps the address of `memory`, so that object must outlive the handle and stay in place.
SndfileHandle OpenVirtual(MemoryFile &memory, SF_INFO &info) {
    if (const std::string damaged = KnownDecoderLoop(memory.bytes); !damaged.empty()) {
        throw PrepareError(damaged);
    }
    SF_VIRTUAL_IO io{Length, Seek, Read, Write, Tell};
    SndfileHandle file(sf_open_virtual(&io, SFM_READ, &info, &memory));
    NoteDecoderProgress();  // the header parse returned
    return file;
}

// Owns the open file together with the cursor it reads through. libsndfile holds the address of
// memory_, so an object of this class must not be moved or copied; OpenSound keeps it on the heap
// and hands on the pointer.
class SndfileStream : public SoundStream {
  public:
    explicit SndfileStream(std::span<const std::uint8_t> image) : memory_(image) {
        // May leave file_ empty: OpenSound tests File() before anything is read.
        file_ = OpenVirtual(memory_, info_);
    }
    SNDFILE *File() const { return file_.get(); }
    const SF_INFO &Info() const { return info_; }
    std::size_t Read(float *out, std::size_t frames) override {
        // Counts frames, not single values: `out` needs room for frames times the channel count.
        const sf_count_t got = sf_readf_float(file_.get(), out, static_cast<sf_count_t>(frames));
        NoteDecoderProgress();
        // A negative count would turn into a huge unsigned one, so it is returned as 0, the end of
        // the stream.
        return static_cast<std::size_t>(std::max<sf_count_t>(got, 0));
    }

  private:
    // Declared before file_ so that it is destroyed after it: the file is closed while its cursor
    // still exists.
    MemoryFile memory_;
    SF_INFO info_{};
    SndfileHandle file_;
};

// libsndfile's reason for an open that failed, in words that fit a file read from memory: an
// MPEG stream its decoder gives up on is reported as a file that "does not exist or is not a
// regular file (possibly a pipe?)", which is never the cause here.
std::string OpenFailure() {
    // With no handle, libsndfile gives the error of the last failed open, so this has to be called
    // before another open is tried.
    const std::string_view reason = sf_strerror(nullptr);
    if (reason.starts_with("File does not exist")) {
        return "its data is damaged, or in a form this build does not decode";
    }
    return std::string(reason);
}

}  // namespace

// Returns an empty string to let the input through, or the reason to refuse it. Only a head with
// none of the listed marks is given to libsndfile, such as an MPEG stream that starts without an
// ID3 tag.
std::string SoundHeadCheck(std::span<const std::uint8_t> head) {
    // Containers whose header may lie beyond the first bytes are read on; the full read
    // decides.
    static constexpr std::string_view kMagic[] = {"RIFF", "RIFX", "RF64", "BW64", "FORM", "riff",
                                                  "caff", "fLaC", "OggS", "ID3",  ".snd", "dns."};
    for (std::string_view magic : kMagic) {
        if (head.size() >= magic.size() &&
            std::equal(magic.begin(), magic.end(), head.begin(),
                       [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; })) {
            return "";
        }
    }
    // An empty head gives no grounds for a verdict here.
    if (head.empty()) {
        return "";
    }
    MemoryFile memory(head);
    SF_INFO info{};
    // The handle is a temporary, closed as soon as the condition is evaluated; only whether the
    // open succeeded matters.
    if (OpenVirtual(memory, info)) {
        return "";
    }
    return "its first bytes begin no WAVE, AIFF or other sound format this build reads";
}

bool PreparationAvailable() noexcept {
    return true;
}

// Opens the sound and gathers its facts without decoding the samples: facts.audio gets a rate and
// channel count here, and the frames come later from the stream. The stream only views `image`, so
// the caller must keep those bytes alive as long as it reads.
OpenedSound OpenSound(std::span<const std::uint8_t> image) {
    auto stream = std::make_unique<SndfileStream>(image);
    SNDFILE *file = stream->File();
    const SF_INFO &info = stream->Info();
    if (!file) {
        throw PrepareError(UnreadableInput(image, OpenFailure()));
    }
    // The upper limit is what the 16-bit channel count below can hold: 65536 would be cut to 0.
    if (info.channels < 1 || info.channels > 0xFFFF) {
        throw PrepareError("the input declares no usable channel count");
    }
    // Checked while the rate is still signed, before the cast to an unsigned value below.
    if (info.samplerate < kLowestPlausibleRate || info.samplerate > kHighestPlausibleRate) {
        throw PrepareError(DamagedRateMessage(info.samplerate));
    }
    OpenedSound opened;
    DecodedSound &decoded = opened.facts;
    decoded.container = ContainerName(info.format);
    decoded.sampleFormat = SampleFormatName(info.format);
    decoded.exact16 = Exact16(info.format);
    decoded.audio.rate = static_cast<std::uint32_t>(info.samplerate);
    decoded.audio.channels = static_cast<std::uint16_t>(info.channels);
    decoded.speakers = Speakers(file, decoded.audio.channels);
    // Float samples of integer files at full scale +-1.0; float files as they are stored.
    sf_command(file, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
    // libsndfile names SF_COUNT_MAX frames where it does not know the count.
    opened.framesHint = info.frames > 0 && info.frames != SF_COUNT_MAX
                            ? static_cast<std::uint64_t>(info.frames)
                            : 0;
    // Moving the pointer leaves the stream object at its address, so libsndfile's pointer to the
    // cursor inside it stays valid.
    opened.stream = std::move(stream);
    return opened;
}

}  // namespace orucnv::prepare
