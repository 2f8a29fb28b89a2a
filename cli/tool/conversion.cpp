#include "cli/tool/conversion.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <optional>

#include "cli/platform/captured_output.h"
#include "cli/platform/decoder_remarks.h"
#include "cli/tool/failure.h"
#include "cli/tool/result_text.h"
#include "cli/tool/size_fit.h"
#include "common/file_io.h"
#include "common/file_names.h"
#include "common/smf_reader.h"
#include "prepare/searched_image.h"
#include "prepare/watchdog.h"
#include "reader/contents_block.h"
#include "reader/device_messages.h"

namespace orucnv::tool {

bool UseStandardHeaderLength(std::vector<std::uint8_t> &file) {
    constexpr std::uint8_t kDeviceHeader[] = {'M', 'T', 'h', 'd', 0, 0, 0, 14};
    if (file.size() < sizeof kDeviceHeader ||
        !std::equal(std::begin(kDeviceHeader), std::end(kDeviceHeader), file.begin())) {
        return false;
    }
    file[7] = 6;
    return true;
}

namespace {

bool WritingFailed(std::uint32_t code) {
    return code == ORUCNV_RESULT_CONVERTER_BIT(2) || code == ORUCNV_RESULT_CONVERTER_BIT(3);
}

}  // namespace

std::string ConversionResult::Describe(const std::string &input) const {
    if (!error.empty()) {
        return errorNamesFile ? error : input + ": " + error;
    }
    // The converter could not create or write the output: the output is named, with the
    // system's reason when it is known.
    if (WritingFailed(code)) {
        return common::FailureLine(output, "conversion failed: " + DescribeResult(code),
                                   systemError);
    }
    return input + ": conversion failed: " + DescribeResult(code);
}

namespace {

// One call of OruCnv; the converter writes the file `converterName` names, a name in the
// system's narrow encoding.
ConversionResult CallLibrary(std::span<const std::uint8_t> image, const std::string &converterName,
                             const ConvertOptions &options) {
    ConversionResult r;
    if (image.size() > std::numeric_limits<std::uint32_t>::max()) {
        r.error = "the input is larger than 4 GiB";
        return r;
    }
    ContentsInfo info{};
    info.codeType = options.codeType;
    info.classByte = options.classByte;
    for (std::size_t i = 0; i < ORUCNV_TEXT_SLOT_COUNT; ++i) {
        const std::string &text = options.texts[i];
        if (text.empty()) {
            continue;
        }
        const auto *begin = reinterpret_cast<const std::uint8_t *>(text.data());
        info.texts[i].begin = begin;
        info.texts[i].end = begin + text.size();
    }
    std::uint32_t code = 0;
    // The reference converter writes the file named by the first host value.
    r.called = true;
    r.value =
        OruCnv(image.data(), static_cast<std::uint32_t>(image.size()), &info,
               reinterpret_cast<std::uintptr_t>(converterName.c_str()), 0, &code, options.mode);
    r.ok = r.value >= 0;
    r.code = code;
    return r;
}

}  // namespace

ConversionResult ConvertImage(std::span<const std::uint8_t> image, const std::string &output,
                              const ConvertOptions &options) {
    const auto narrow = common::NarrowSystemName(output);
    if (narrow && !options.standardHeader) {
        ConversionResult r = CallLibrary(image, *narrow, options);
        r.output = output;
        if (!r.ok && WritingFailed(r.code)) {
            // The converter says that it failed, not why: the tool asks the system itself.
            r.systemError = common::CreationError(output);
        }
        return r;
    }
    // The converter writes into memory and the file is written here, once, atomically as the
    // converter would have written it: when its header is to take the standard form first, or
    // when the converter could not be handed the name (it takes it in the ANSI code page on
    // Windows, which cannot say every name).
    CapturedOutput captured;
    const auto capturedName = common::NarrowSystemName(captured.Path());
    ConversionResult r;
    r.output = output;
    if (!capturedName) {
        r.error = "no name in the ANSI code page to hand the converter for " + output;
        return r;
    }
    r = CallLibrary(image, *capturedName, options);
    r.output = output;
    std::string error;
    auto bytes = captured.Take(error);
    if (r.ok && bytes && options.standardHeader && !UseStandardHeaderLength(*bytes)) {
        r.ok = false;
        r.error = output + ": the converter did not write a device-form header";
        r.errorNamesFile = true;
    } else if (r.ok && (!bytes || !common::WriteWholeFile(output, *bytes, error))) {
        r.ok = false;
        r.error = error;
        r.errorNamesFile = bytes.has_value();
    }
    return r;
}

ConversionResult ConvertPrepared(const prepare::PreparedInput &prepared, const std::string &output,
                                 const ConvertOptions &options) {
    const auto shrank = [] {
        ConversionResult r;
        r.error = prepare::kShrankWhileRead;
        return r;
    };
    // Every page in place before the call: a file cut short by now is refused before anything
    // is written.
    if (!prepared.image.ReadThrough()) {
        return shrank();
    }
    ConversionResult r = ConvertImage(prepared.image, output, options);
    if (!prepared.image.Intact()) {
        ConversionResult refused = shrank();
        refused.called = r.called;
        refused.output = r.output;
        return refused;
    }
    return r;
}

namespace {

constexpr std::size_t kKeptTextBytes = 256;

// A WAVE image of two silent frames, 16-bit mono at 8000 Hz: a sound every mode takes.
std::vector<std::uint8_t> TwoSilentFrames() {
    return {'R', 'I', 'F', 'F', 40,  0,   0,   0,   'W',  'A',  'V', 'E', 'f',  'm',  't', ' ',
            16,  0,   0,   0,   1,   0,   1,   0,   0x40, 0x1F, 0,   0,   0x80, 0x3E, 0,   0,
            2,   0,   16,  0,   'd', 'a', 't', 'a', 4,    0,    0,   0,   0,    0,    0,   0};
}

// The entries of the contents data block of a device file, by slot; nothing when the file
// holds no such block.
std::optional<std::vector<std::optional<std::string>>> StoredTexts(const common::Bytes &image) {
    const smf::File file = smf::ReadFile(image);
    const reader::DeviceReport report = reader::DecodeDeviceMessages(image, file);
    for (const reader::DeviceMessage &m : report.messages) {
        if (m.kind != reader::MessageKind::DataChunk) {
            continue;
        }
        std::vector<std::optional<std::string>> texts(ORUCNV_TEXT_SLOT_COUNT);
        for (const reader::ContentsEntry &e : m.block.entries) {
            const int slot = reader::TagSlot(e.tag);
            if (slot >= 0) {
                texts[static_cast<std::size_t>(slot)] = std::string(e.text.begin(), e.text.end());
            }
        }
        return texts;
    }
    return std::nullopt;
}

// --max-size prepares the sound at one rate or more, under the watchdog as every preparation
// (the work owns what it uses: a stuck decoding may outlive the call).
FittedInput PrepareToFitWatched(prepare::InputFile file, const ConvertOptions &options,
                                const std::string &name) {
    struct Work {
        prepare::InputFile file;
        ConvertOptions options;
        FittedInput result;
    };
    auto work = std::make_shared<Work>(Work{std::move(file), options, {}});
    prepare::RunWatched(
        [work] { work->result = PrepareToFit(work->file.bytes, work->file.origin, work->options); },
        name);
    prepare::RefuseIfShrunk(work->file.bytes);
    return std::move(work->result);
}

ConversionResult ReadPrepareAndConvert(const std::string &input, const std::string &output,
                                       const ConvertOptions &options) {
    ConversionResult r;
    prepare::PrepareOptions prepareOptions = options.prepare.options;
    prepareOptions.pcm8 = options.Pcm8();
    prepare::InputFile file;
    try {
        file = prepare::ReadInputFile(input, prepareOptions.asIs, options.smallestMappedInput);
    } catch (const prepare::PrepareError &e) {
        r.error = e.what();  // names the input, with the system's reason
        r.errorNamesFile = true;
        return r;
    }
    prepare::PreparedInput prepared;
    {
        // What decoder libraries print while reading it is this input's, shown as its notes.
        DecoderRemarks remarks;
        const std::string name = input == "-" ? "standard input" : input;
        try {
            if (options.maxSize) {
                FittedInput fitted = PrepareToFitWatched(std::move(file), options, name);
                if (!fitted.error.empty()) {
                    r.error = std::move(fitted.error);
                    r.notes = DecoderNotes(remarks.Finish());
                    r.notes.insert(r.notes.end(), fitted.prepared.notes.begin(),
                                   fitted.prepared.notes.end());
                    return r;
                }
                prepared = std::move(fitted.prepared);
            } else {
                prepared = prepare::PrepareWatched(std::move(file), prepareOptions, name);
            }
            if (!options.prepare.dryRun) {
                prepare::SearchPreparedImage(prepared, options.quality);
            }
        } catch (const prepare::PrepareUsageError &e) {
            r.error = e.what();
            r.usage = true;
            return r;
        } catch (const prepare::PrepareError &e) {
            r.error = e.what();
            r.notes = DecoderNotes(remarks.Finish());
            return r;
        }
        const std::vector<std::string> said = DecoderNotes(remarks.Finish());
        prepared.notes.insert(prepared.notes.begin(), said.begin(), said.end());
    }
    if (options.prepare.dryRun) {
        r.ok = true;
        r.notes = std::move(prepared.notes);
        if (options.quality != prepare::Quality::Standard) {
            r.notes.push_back("would search the encoding: " +
                              prepare::DescribeQuality(options.quality));
        }
        r.notes.push_back("would convert: " + prepare::DescribePrepared(prepared));
        return r;
    }
    ConversionResult call = ConvertPrepared(prepared, output, options);
    call.notes = std::move(prepared.notes);
    call.rate = prepared.rate;
    call.channels = prepared.channels;
    call.passedThrough = prepared.passedThrough;
    // The library makes a file without a stream of a sound without frames, and succeeds.
    if (call.ok && prepared.rate != 0 && prepared.frames == 0) {
        call.warnings.push_back("the sound is empty (0 frames): the file holds no stream");
    }
    return call;
}

}  // namespace

std::vector<std::string> TextWarnings(const ConvertOptions &options) {
    std::vector<std::string> warnings;
    bool anyText = false;
    for (std::size_t slot = 0; slot < ORUCNV_TEXT_SLOT_COUNT; ++slot) {
        const std::string &text = options.texts[slot];
        anyText = anyText || !text.empty();
        if (text.size() > kKeptTextBytes) {
            warnings.push_back(std::string(reader::kContentsTags[slot]) +
                               ": the text is longer than 256 bytes; only the first 256 are "
                               "kept");
        }
    }
    if (options.codeType != ORUCNV_CODE_TYPE_UTF8 || !anyText) {
        return warnings;
    }
    ConvertOptions probe = options;
    probe.mode = ORUCNV_MODE_ADPCM4;
    probe.standardHeader = false;
    std::optional<std::vector<std::optional<std::string>>> stored;
    try {
        CapturedOutput captured;
        const ConversionResult r = ConvertImage(TwoSilentFrames(), captured.Path(), probe);
        std::string error;
        const auto bytes = captured.Take(error);
        if (!r.ok || !bytes) {
            return warnings;  // the real call will say what is wrong
        }
        stored = StoredTexts(*bytes);
    } catch (const std::exception &) {
        return warnings;
    }
    for (std::size_t slot = 0; slot < ORUCNV_TEXT_SLOT_COUNT; ++slot) {
        if (options.texts[slot].empty()) {
            continue;
        }
        if (!stored || !(*stored)[slot] || (*stored)[slot]->empty()) {
            warnings.push_back(std::string(reader::kContentsTags[slot]) +
                               ": the text is not valid in the user's character set, so it "
                               "cannot be converted to UTF-8 and is stored empty");
        }
    }
    return warnings;
}

std::vector<std::string> DecoderNotes(const std::vector<std::string> &lines) {
    std::vector<std::string> notes;
    notes.reserve(lines.size());
    for (const std::string &line : lines) {
        notes.push_back("decoder: " + line);
    }
    return notes;
}

ConversionResult ConvertFile(const std::string &input, const std::string &output,
                             const ConvertOptions &options) {
    // A batch runs this on worker threads, where an escaping exception would end the whole
    // program: a failure of one input, memory included, stays that input's failure.
    try {
        return ReadPrepareAndConvert(input, output, options);
    } catch (...) {
        ConversionResult r;
        r.error = CurrentFailure();
        return r;
    }
}

}  // namespace orucnv::tool
