#include "tool/conversion.h"

#include <exception>
#include <limits>
#include <new>

#include "tool/result_text.h"

namespace orucnv::tool {

std::string ConversionResult::Describe() const {
    if (!error.empty()) {
        return error;
    }
    return "conversion failed: " + DescribeResult(code);
}

ConversionResult ConvertImage(const std::vector<std::uint8_t> &image, const std::string &output,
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
    r.value = OruCnv(image.data(), static_cast<std::uint32_t>(image.size()), &info,
                     reinterpret_cast<std::uintptr_t>(output.c_str()), 0, &code, options.mode);
    r.ok = r.value >= 0;
    r.code = code;
    return r;
}

namespace {

ConversionResult ReadPrepareAndConvert(const std::string &input, const std::string &output,
                                       const ConvertOptions &options) {
    ConversionResult r;
    prepare::PrepareOptions prepareOptions = options.prepare.options;
    prepareOptions.pcm8 = options.Pcm8();
    prepare::PreparedInput prepared;
    try {
        prepared = prepare::PrepareInput(prepare::ReadInputFile(input, prepareOptions.asIs),
                                         prepareOptions);
    } catch (const prepare::PrepareError &e) {
        r.error = e.what();
        return r;
    }
    if (options.prepare.dryRun) {
        r.ok = true;
        r.notes = std::move(prepared.notes);
        r.notes.push_back("would convert: " + prepare::DescribePrepared(prepared));
        return r;
    }
    ConversionResult call = ConvertImage(prepared.image, output, options);
    call.notes = std::move(prepared.notes);
    return call;
}

}  // namespace

ConversionResult ConvertFile(const std::string &input, const std::string &output,
                             const ConvertOptions &options) {
    // A batch runs this on worker threads, where an escaping exception would end the whole
    // program: a failure of one input, memory included, stays that input's failure.
    try {
        return ReadPrepareAndConvert(input, output, options);
    } catch (const std::bad_alloc &) {
        ConversionResult r;
        r.error = "out of memory";
        return r;
    } catch (const std::exception &e) {
        ConversionResult r;
        r.error = e.what();
        return r;
    }
}

}  // namespace orucnv::tool
