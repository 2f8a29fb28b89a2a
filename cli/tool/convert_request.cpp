// convert, the request: its options declared once, the checks the options alone do not make,
// the tag files read, where each output goes.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <utility>

#include "cli/tool/convert_stages.h"
#include "cli/tool/failure.h"
#include "cli/tool/quality_option.h"
#include "cli/tool/size_fit.h"
#include "common/file_names.h"
#include "common/file_read.h"
#include "common/numbers.h"
#include "reader/contents_block.h"

namespace orucnv::tool {

using common::NameOf;
using common::NativePath;

namespace {

constexpr const char *kTagRule = "the tag must be one of VN CN CA ST AN WW SW AW CR GR MI CD UD";

// Parses TAG=VALUE; returns the slot or -1.
int SplitTag(const std::string &text, std::string &value) {
    const auto eq = text.find('=');
    if (eq == std::string::npos) {
        return -1;
    }
    std::string tag = text.substr(0, eq);
    std::transform(tag.begin(), tag.end(), tag.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    value = text.substr(eq + 1);
    return reader::TagSlot(tag);
}

// --mode, --pcm8, --code-type and --class: what the library is asked to make.
void DeclareEncoding(OptionParser &p, Request &r, bool &modeGiven, bool &pcm8) {
    p.Value("mode", 0, "WORD", "a mode word", "the mode word (default 0x00005000, 4-bit ADPCM)",
            [&](const std::string &v) {
                const auto n = common::ParseNumber(v, 0xFFFFFFFFu);
                if (!n) {
                    return std::string("not a 32-bit number");
                }
                r.options.mode = static_cast<std::uint32_t>(*n);
                modeGiven = true;
                return std::string();
            });
    p.Flag("pcm8", 0, "8-bit PCM, the mode word 0x00005100", [&] {
        pcm8 = true;
        r.options.mode = ORUCNV_MODE_PCM8;
    });
    const auto byteValue = [](std::uint8_t &target) {
        return [&target](const std::string &v) {
            const auto n = common::ParseNumber(v, 255);
            if (!n) {
                return std::string("not a number from 0 to 255");
            }
            target = static_cast<std::uint8_t>(*n);
            return std::string();
        };
    };
    p.Value("code-type", 0, "N", "a number",
            "the contents code type, 0 to 255 (default 0; 0x23 stores texts as\nUTF-8)",
            byteValue(r.options.codeType));
    p.Value("class", 0, "N", "a number", "the class byte, 0 to 255 (default 0xF8)",
            byteValue(r.options.classByte));
}

// TAG=VALUE for a text slot not yet given: the slot's value, kept by `take`. A slot holds one
// text: a second one for it is refused rather than one of them dropped.
template <typename Take>
std::string ClaimSlot(Request &r, const std::string &word, Take take) {
    std::string value;
    const int slot = SplitTag(word, value);
    if (slot < 0) {
        return std::string(kTagRule);
    }
    if (!r.slots.insert(slot).second) {
        return std::string(reader::kContentsTags[static_cast<std::size_t>(slot)]) +
               " is given a text twice (by --tag or --tag-file)";
    }
    take(slot, std::move(value));
    return std::string();
}

// --tag and --tag-file: the contents texts.
void DeclareTexts(OptionParser &p, Request &r) {
    p.Value("tag", 0, "TAG=TEXT", "TAG=TEXT",
            "a contents text; TAG is one of VN CN CA ST AN WW SW AW CR GR MI CD UD",
            [&r](const std::string &v) {
                return ClaimSlot(r, v, [&r](int slot, const std::string &text) {
                    // The library takes typed texts in the user's character set.
                    r.options.texts[static_cast<std::size_t>(slot)] =
                        common::UserCharacterSetText(text);
                });
            });
    p.Value("tag-file", 0, "TAG=PATH", "TAG=PATH", "the text's bytes, read raw from a file",
            [&r](const std::string &v) {
                return ClaimSlot(r, v, [&r](int slot, std::string path) {
                    r.tagFiles.push_back({slot, std::move(path)});
                });
            });
}

// --jobs, --standard-header and --quiet: how the run goes and what it says.
void DeclareRun(OptionParser &p, Request &r) {
    p.Value("jobs", 0, "N", "a number",
            "threads to use: conversions run at once, and the steps of preparing\n"
            "each share what fewer inputs leave over (default: the number of cores)",
            [&r](const std::string &v) {
                const auto n = common::ParseNumber(v, 4096);
                if (!n || *n == 0) {
                    return std::string("not a number from 1 to 4096");
                }
                r.jobs = static_cast<unsigned>(*n);
                return std::string();
            });
    p.Flag("standard-header", 0,
           "write the standard header length 6, for desktop MIDI software; the\n"
           "device expects the default device form (length 14)",
           [&r] { r.options.standardHeader = true; });
    p.Flag("no-clobber", 'n',
           "leave an existing output alone: one input fails, a batch skips it\n"
           "(without -n an existing output is replaced)",
           [&r] { r.noClobber = true; });
    p.Flag("quiet", 'q', "errors only: no notes on the input, its preparation or progress",
           [&r] { r.quiet = true; });
    p.Flag("verbose", 'v', "in a batch, the notes on each input's preparation too",
           [&r] { r.verbose = true; });
}

// --start, --duration, --fade-in, --fade-out and --max-size: the part of the sound kept, its
// fades, and the size the device file must fit.
void DeclareCut(OptionParser &p, Request &r) {
    prepare::CutOptions &cut = r.options.prepare.options.cut;
    const auto time = [](const char *what, const auto &take) {
        return [what, take](const std::string &v) {
            const auto seconds = prepare::ParseTime(v);
            if (!seconds) {
                return std::string(
                    "not a time (seconds such as 12.5, or M:SS.fff such as "
                    "1:02.5)");
            }
            return take(*seconds) ? std::string() : std::string(what);
        };
    };
    p.Value("start", 0, "TIME", "a time", "keep the sound from TIME on (seconds, or M:SS.fff)",
            time("", [&cut](double s) {
                cut.start = s;
                return true;
            }));
    p.Value("duration", 0, "TIME", "a time", "keep TIME of the sound (from --start)",
            time("not a duration above zero", [&cut](double s) {
                cut.duration = s;
                return s > 0.0;
            }));
    p.Value("fade-in", 0, "TIME", "a time", "fade in from silence over TIME (raised cosine)",
            time("", [&cut](double s) {
                cut.fadeIn = s;
                return true;
            }));
    p.Value("fade-out", 0, "TIME", "a time", "fade out to silence over TIME (raised cosine)",
            time("", [&cut](double s) {
                cut.fadeOut = s;
                return true;
            }));
    p.Value("max-size", 0, "SIZE", "a size",
            "the device file at most SIZE bytes (K, M: 1024-based): the highest\n"
            "rate whose file fits, or a failure naming the duration that fits",
            [&r](const std::string &v) {
                const auto size = ParseSize(v);
                if (!size) {
                    return std::string("not a size from 1 byte to 4 GiB (bytes, or K or M)");
                }
                r.options.maxSize = size;
                return std::string();
            });
}

}  // namespace

// The options of convert, declared once for the parse and the help, in the help's order.
OptionParser ConvertOptionsParser(Request &r, bool &modeGiven, bool &pcm8) {
    OptionParser p;
    p.Value("output", 'o', "PATH", "a path", "the file or folder to write",
            [&r](const std::string &v) {
                r.output = v;
                return std::string();
            });
    DeclareEncoding(p, r, modeGiven, pcm8);
    DeclareQuality(p, r.options.quality);
    DeclareTexts(p, r);
    DeclareRun(p, r);
    DeclareCut(p, r);
    DeclarePreparation(p, r.options.prepare);
    return p;
}

std::string OptionsProblem(const Request &r, bool modeGiven, bool pcm8) {
    if (modeGiven && pcm8) {
        return "--mode and --pcm8 exclude each other";
    }
    char mode[40];
    std::snprintf(mode, sizeof mode, "the mode 0x%08X", r.options.mode);
    return CheckQuality(r.options.quality, r.options.Pcm8(), mode, r.options.prepare.options.asIs);
}

namespace {

// The usage error of a request the options alone do not refuse, or nothing.
std::string RequestProblem(const Request &r, bool modeGiven, bool pcm8) {
    if (std::string refused = OptionsProblem(r, modeGiven, pcm8); !refused.empty()) {
        return refused;
    }
    if (r.inputs.empty()) {
        return "no input given";
    }
    if (r.output.empty() && std::count(r.inputs.begin(), r.inputs.end(), "-") > 0) {
        return "standard input ('-') needs -o FILE";
    }
    const bool standardInput = std::count(r.inputs.begin(), r.inputs.end(), "-") > 0;
    if (standardInput && std::any_of(r.tagFiles.begin(), r.tagFiles.end(),
                                     [](const TagFile &t) { return t.path == "-"; })) {
        return "standard input ('-') cannot be both the sound and a --tag-file text";
    }
    std::error_code ec;
    if (r.inputs.size() == 1 && standardInput && r.output != "-" &&
        std::filesystem::is_directory(NativePath(r.output), ec)) {
        return "standard input ('-') has no name to make an output name from: -o needs a file "
               "name, not the folder " +
               r.output;
    }
    if (r.inputs.size() > 1) {
        if (standardInput) {
            return "standard input ('-') can only be converted alone";
        }
        if (r.output == "-") {
            return "several inputs need an output folder, not '-'";
        }
    }
    return {};
}

}  // namespace

void CheckRequest(const Request &r, bool modeGiven, bool pcm8) {
    if (const std::string problem = RequestProblem(r, modeGiven, pcm8); !problem.empty()) {
        FailUsage("convert: " + problem + " (see --help)");
    }
}

namespace {

// The library keeps the first 256 bytes of a text: a tag file is read that far and one byte
// more, so a longer text is known to be cut (and is cut as the library cuts it) without reading
// an endless file to its end.
constexpr std::size_t kTagFileBytes = 257;

// Through the capped reader every input takes: at most kTagFileBytes of it, whatever it is
// (a file, standard input, a pipe or an endless device).
std::string ReadTagFile(const std::string &path) {
    common::ReadLimits limits;
    limits.most = kTagFileBytes;
    limits.stopAtMost = true;
    limits.what = "the tag file";
    std::string error;
    const auto input = common::ReadInput(path, error, limits);
    if (!input) {
        Fail(error);
    }
    return std::string(input->bytes.begin(), input->bytes.end());
}

}  // namespace

void ReadTagFiles(Request &r) {
    for (const TagFile &t : r.tagFiles) {
        r.options.texts[static_cast<std::size_t>(t.slot)] = ReadTagFile(t.path);
    }
}

// The files the command reads: the sounds and the tag files.
std::vector<std::string> InputsOf(const Request &r) {
    std::vector<std::string> inputs = r.inputs;
    for (const TagFile &t : r.tagFiles) {
        inputs.push_back(t.path);
    }
    return inputs;
}

std::string StemName(const std::string &input) {
    std::string stem = NameOf(NativePath(input).stem());
    return (stem.empty() ? std::string("output") : stem) + ".mid";
}

// Where an input goes without -o: <stem>.mid in the input's own folder.
std::string BesideInput(const std::string &input) {
    return NameOf(NativePath(input).parent_path() / NativePath(StemName(input)));
}

}  // namespace orucnv::tool
