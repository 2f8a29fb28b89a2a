// Converts every WAVE and AIFF file of the given folders, and a few built images, with several
// option sets, and prints one line per conversion: input, options, return value, result code,
// image size and a digest of the image the converter received. The Linux build and the Windows
// build (under Wine) must print the same lines.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "orucnv/orucnv.h"
#include "tests/support/test_converter_control.h"
#include "tests/support/wave_builder.h"

namespace {

using orucnv::testing::Bytes;

// Mixes in one byte at a time by XOR and then a multiplication. The unsigned 64-bit product wraps
// around by definition, so both builds get the same digest from the same bytes. With n = 0 the
// result is the start value.
std::uint64_t Fnv1a(const std::uint8_t *p, std::size_t n) {
    std::uint64_t h = 1469598103934665603ull;
    for (std::size_t i = 0; i < n; ++i) {
        h = (h ^ p[i]) * 1099511628211ull;
    }
    return h;
}

struct Options {
    const char *name;
    std::uint32_t mode;
    std::uint8_t codeType;
};

void Dump(const std::string &name, const Bytes &image,
          const orucnv::testing::TestConverterControl &control) {
    static const std::uint8_t title[] = "Parity title";
    static const std::uint8_t maker[] = "orucnv tests";
    // The mode 0 row takes the encoding through its other accepted value, and code type 0x23 sends
    // the texts through the code page conversion. The texts are plain ASCII, so that conversion
    // should not make the two systems differ.
    const Options options[] = {{"adpcm", ORUCNV_MODE_ADPCM4, 0},
                               {"pcm8", ORUCNV_MODE_PCM8, 1},
                               {"adpcm-utf8", 0x00000000u, 0x23}};
    for (const Options &o : options) {
        ContentsInfo info{};
        info.codeType = o.codeType;
        info.classByte = 0xF8;
        info.texts[ORUCNV_SLOT_ST].begin = title;
        // A text ends one past its last character. sizeof counts the terminating zero as well, so
        // one is taken off: 13 - 1 = 12 bytes for "Parity title".
        info.texts[ORUCNV_SLOT_ST].end = title + sizeof title - 1;
        info.texts[ORUCNV_SLOT_CR].begin = maker;
        info.texts[ORUCNV_SLOT_CR].end = maker + sizeof maker - 1;
        control.Configure(TEST_CONVERTER_RETURN_SIZE, 0);
        std::uint32_t code = 0;
        const std::int32_t value = OruCnv(image.data(), static_cast<std::uint32_t>(image.size()),
                                          &info, 1, 2, &code, o.mode);
        const TestConverterRecord &r = control.LastCall();
        // The record describes this conversion only if the converter was reached. A failed one
        // therefore prints 0 for size and digest along with its code, and a successful one prints
        // 0 for the code, which the export leaves unwritten.
        const std::uint64_t digest = value >= 0 ? Fnv1a(r.image, r.imageCopySize) : 0;
        // The casts match the arguments to the format: std::uint64_t is a different type on the
        // two systems, and %llX needs unsigned long long.
        std::printf("%s %s %d %08X %u %016llX\n", name.c_str(), o.name, static_cast<int>(value),
                    value >= 0 ? 0u : static_cast<unsigned>(code),
                    value >= 0 ? static_cast<unsigned>(r.imageCopySize) : 0u,
                    static_cast<unsigned long long>(digest));
    }
}

Bytes ReadFile(const std::filesystem::path &path) {
    // Binary mode matters on Windows, where text mode would alter line ends inside the audio. A
    // file that cannot be opened gives an empty image, which then prints as a refused conversion.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char **argv) {
    orucnv::testing::TestConverterControl control;
    if (!control.IsLoaded()) {
        std::fprintf(stderr, "parity: the test converter is not beside this program\n");
        return 1;
    }
    std::vector<Bytes> built;
    std::vector<std::int16_t> samples(4001);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Gives a repeatable spread from -15000 to 14999. The subtraction is unsigned and wraps
        // below zero, and the cast brings the negative value back: i = 1 gives 7919 - 15000 =
        // -7081.
        samples[i] = static_cast<std::int16_t>((i * 7919) % 30000 - 15000);
    }
    Dump("built-mono-8000",
         orucnv::testing::MakeWave(1, 8000, 16, orucnv::testing::Pcm16LE(samples)), control);
    // 4001 samples do not divide into stereo frames: 2000 frames use 4000 of them and one is left
    // over. The AIFF below likewise declares 4000 frames and carries one sample more. The rates of
    // the built images are within the limits of both encodings.
    Dump("built-stereo-6000",
         orucnv::testing::MakeWave(2, 6000, 16, orucnv::testing::Pcm16LE(samples)), control);
    Dump("built-aiff-11025",
         orucnv::testing::MakeAiff(1, 4000, 16, 11025, orucnv::testing::Pcm16LE(samples)), control);
    for (int a = 1; a < argc; ++a) {
        std::vector<std::filesystem::path> files;
        for (const auto &entry : std::filesystem::recursive_directory_iterator(argv[a])) {
            const std::string ext = entry.path().extension().string();
            if (ext == ".wav" || ext == ".aif" || ext == ".aiff" || ext == ".aifc") {
                files.push_back(entry.path());
            }
        }
        // The order in which a directory is walked is unspecified and differs between systems, so
        // the files are sorted to keep the lines comparable.
        std::sort(files.begin(), files.end());
        for (const auto &f : files) {
            // The name is relative to the given folder and uses forward slashes, so neither the
            // location of the folder nor the Windows separator shows in the output.
            Dump(f.lexically_relative(argv[a]).generic_string(), ReadFile(f), control);
        }
    }
    return 0;
}
