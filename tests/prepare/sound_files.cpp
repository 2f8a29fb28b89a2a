/*
 * Encodes float samples into a sound file image and decodes an image back, by handing libsndfile
 * five callbacks that work on a byte vector instead of a disk file. All five share one Memory, and
 * its single position serves reads and writes alike. That Memory is a local of each function, so
 * the handle has to be closed before the function returns.
 */
#include "sound_files.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace orucnv::prepare::testfiles {
namespace {

struct Memory {
    Bytes bytes;
    sf_count_t position = 0;
};

sf_count_t Length(void *user) {
    return static_cast<sf_count_t>(static_cast<Memory *>(user)->bytes.size());
}
sf_count_t Seek(sf_count_t offset, int whence, void *user) {
    auto *m = static_cast<Memory *>(user);
    const sf_count_t base = whence == SEEK_CUR   ? m->position
                            : whence == SEEK_END ? static_cast<sf_count_t>(m->bytes.size())
                                                 : 0;
    // A refused seek leaves the position untouched. Seeking past the end is allowed: Read then
    // gives 0 bytes, and Write grows the vector, zero-filling the gap.
    if (base + offset < 0) {
        return -1;
    }
    m->position = base + offset;
    return m->position;
}
sf_count_t Read(void *out, sf_count_t count, void *user) {
    auto *m = static_cast<Memory *>(user);
    const sf_count_t size = static_cast<sf_count_t>(m->bytes.size());
    // With 10 bytes held and the position at 8, a request for 4 yields 2.
    const sf_count_t n =
        std::clamp<sf_count_t>(count, 0, std::max<sf_count_t>(0, size - m->position));
    std::memcpy(out, m->bytes.data() + m->position, static_cast<std::size_t>(n));
    m->position += n;
    return n;
}
sf_count_t Write(const void *in, sf_count_t count, void *user) {
    auto *m = static_cast<Memory *>(user);
    const std::size_t end = static_cast<std::size_t>(m->position + count);
    // Growing only when needed lets a header be rewritten at the front without cutting off the
    // data behind it.
    if (end > m->bytes.size()) {
        m->bytes.resize(end);
    }
    std::memcpy(m->bytes.data() + m->position, in, static_cast<std::size_t>(count));
    m->position += count;
    return count;
}
sf_count_t Tell(void *user) {
    return static_cast<Memory *>(user)->position;
}

}  // namespace

Bytes WriteSound(int format, int rate, int channels, const std::vector<float> &samples) {
    Memory memory;
    SF_VIRTUAL_IO io{Length, Seek, Read, Write, Tell};
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE *file = sf_open_virtual(&io, SFM_WRITE, &info, &memory);
    if (!file) {
        throw std::runtime_error(sf_strerror(nullptr));
    }
    // Samples beyond full scale then saturate in integer formats instead of wrapping round.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    // The count is in frames, so channels must not be 0, and samples short of a whole frame are
    // left out.
    sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size() / channels));
    // Closing completes the header through the callbacks, so the bytes are taken only afterwards.
    sf_close(file);
    return memory.bytes;
}

ReadBack ReadSound(std::span<const std::uint8_t> image) {
    Memory memory{Bytes(image.begin(), image.end()), 0};
    SF_VIRTUAL_IO io{Length, Seek, Read, Write, Tell};
    SF_INFO info{};
    SNDFILE *file = sf_open_virtual(&io, SFM_READ, &info, &memory);
    if (!file) {
        throw std::runtime_error(sf_strerror(nullptr));
    }
    ReadBack back;
    back.format = info.format;
    back.rate = info.samplerate;
    back.channels = info.channels;
    back.pcm16.resize(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_short(file, back.pcm16.data(), info.frames);
    // The 16-bit read has used up the frames; without the rewind the float read would get none.
    sf_seek(file, 0, SEEK_SET);
    back.samples.resize(back.pcm16.size());
    sf_readf_float(file, back.samples.data(), info.frames);
    sf_close(file);
    return back;
}

}  // namespace orucnv::prepare::testfiles
