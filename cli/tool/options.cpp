/*
 * Turns one list of declarations into getopt_long's tables, the help text and the calls that store
 * the values. TakeCommandLine drives the parse: each code getopt_long returns leads through Find
 * back to its declaration, whose callback runs at once. A long option's code holds its index in
 * declared_, so declaring must be finished before Parse. The callbacks may write into objects of
 * the caller, which have to outlive the parsing. getopt_long keeps its state in globals, so two
 * parses must not run at the same time.
 */
#include "cli/tool/options.h"

#include <getopt.h>

#include <cstring>

#include "cli/tool/failure.h"
#include "common/file_names.h"

namespace orucnv::tool {
namespace {

// Long options are told apart from short ones by codes above every character.
constexpr int kLongCode = 0x100;
// getopt_long's code for an operand when the option string starts with '-': operands come back
// in order, so options may follow them whatever POSIXLY_CORRECT says.
constexpr int kOperand = 1;
constexpr std::size_t kHelpColumn = 22;

// Help texts with several lines stay in their column: the blanks follow each '\n', as Help puts
// the option's name before the first line only.
std::string Indented(const std::string &help) {
    std::string out;
    for (const char c : help) {
        out += c;
        if (c == '\n') {
            out.append(kHelpColumn, ' ');
        }
    }
    return out;
}

}  // namespace

OptionParser::OptionParser() {
    // Declared first, so it heads the table and has index 0. It needs no callback because Parse
    // recognises it by name.
    Flag("help", 'h', "this help", nullptr);
}

void OptionParser::Flag(const char *name, char shortName, const char *help,
                        std::function<void()> set) {
    Declared d;
    d.name = name;
    d.shortName = shortName;
    d.help = help;
    d.set = std::move(set);
    declared_.push_back(std::move(d));
}

void OptionParser::Value(const char *name, char shortName, const char *valueName,
                         const char *missing, const char *help, TakeValue take) {
    Declared d;
    d.name = name;
    d.shortName = shortName;
    d.valueName = valueName;
    d.missing = missing;
    d.help = help;
    d.take = std::move(take);
    declared_.push_back(std::move(d));
}

void OptionParser::Text(std::string text) {
    Declared d;
    d.help = std::move(text);
    // Keeps the entry out of the parse, while it still takes up an index in declared_.
    d.isText = true;
    declared_.push_back(std::move(d));
}

std::string OptionParser::Help() const {
    std::string out;
    for (const Declared &d : declared_) {
        if (d.isText) {
            out += d.help;
            continue;
        }
        std::string left = "  ";
        if (d.shortName != 0) {
            left += std::string("-") + d.shortName + ", ";
        }
        left += "--" + d.name;
        if (!d.valueName.empty()) {
            left += " " + d.valueName;
        }
        // Leaves at least one blank before the help text: "  -h, --help" has 12 characters and is
        // padded to 22, while a left part of 25 grows to 26 and pushes its help text out of the
        // column.
        left.resize(std::max(left.size() + 1, kHelpColumn), ' ');
        out += left + Indented(d.help) + "\n";
    }
    return out;
}

void OptionParser::Tables(std::vector<::option> &longOptions, std::string &shortOptions) const {
    // The '-' returns operands in order; the ':' after it makes a missing value come back as ':'
    // rather than '?', which Refusal relies on.
    shortOptions = "-:";
    for (std::size_t i = 0; i < declared_.size(); ++i) {
        const Declared &d = declared_[i];
        if (d.isText) {
            continue;
        }
        const bool takesValue = !d.valueName.empty();
        // The index counts texts too, so Find can use it on declared_ directly: entry 3 gets code
        // 0x103. The name pointer refers into declared_, so the table is valid only while that
        // vector stays unchanged.
        longOptions.push_back({d.name.c_str(), takesValue ? required_argument : no_argument,
                               nullptr, kLongCode + static_cast<int>(i)});
        if (d.shortName != 0) {
            shortOptions += d.shortName;
            if (takesValue) {
                shortOptions += ':';
            }
        }
    }
    // getopt_long finds the end of the table by this zeroed entry.
    longOptions.push_back({nullptr, 0, nullptr, 0});
}

const OptionParser::Declared *OptionParser::Find(int code) const {
    if (code >= kLongCode && code - kLongCode < static_cast<int>(declared_.size())) {
        return &declared_[static_cast<std::size_t>(code - kLongCode)];
    }
    for (const Declared &d : declared_) {
        // A shortName of 0 means there is none; without that test a code of 0, as optopt has for
        // an unknown long option, would match such an entry.
        if (!d.isText && d.shortName != 0 && d.shortName == code) {
            return &d;
        }
    }
    return nullptr;
}

std::string OptionParser::Refusal(int code, const char *word) const {
    // optopt holds the code of the option at fault, whereas `code` only tells the kind of error.
    const Declared *d = Find(optopt);
    const bool isLong = optopt >= kLongCode || optopt == 0;
    if (code == ':' && d != nullptr) {
        // The spelling as typed ("-o", "--output").
        const std::string typed =
            isLong || d->shortName == 0 ? "--" + d->name : std::string("-") + d->shortName;
        return typed + " needs " + d->missing;
    }
    // A known long option that came back as '?' was a flag written with "=value".
    if (d != nullptr && isLong) {
        return "--" + d->name + " takes no value";
    }
    if (optopt != 0 && optopt < kLongCode) {
        return std::string("unknown option -") + static_cast<char>(optopt);
    }
    // Only an unknown long option is left, and for it the word itself is the sole source of the
    // name: "--foo=3" is reported as "--foo".
    const std::string typed = word;
    return "unknown option " + typed.substr(0, typed.find('='));
}

OptionParser::Outcome OptionParser::Parse(const Arguments &args) const {
    std::vector<option> longOptions;
    std::string shortOptions;
    Tables(longOptions, shortOptions);

    // getopt_long permutes and may rewrite its vector: give it copies.
    std::vector<std::string> words{"orucnv"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char *> argv;
    argv.reserve(words.size() + 1);
    for (std::string &w : words) {
        argv.push_back(w.data());
    }
    argv.push_back(nullptr);
    const int argc = static_cast<int>(words.size());

    Outcome outcome;
    // Silences getopt_long's own messages; errors are reported through the outcome.
    opterr = 0;
    optind = 0;  // a fresh scan, in case a parse ran before in this process
    for (;;) {
        int longIndex = -1;
        const int code =
            getopt_long(argc, argv.data(), shortOptions.c_str(), longOptions.data(), &longIndex);
        if (code == -1) {
            break;
        }
        if (code == kOperand) {
            outcome.operands.emplace_back(optarg);
            continue;
        }
        if (code == '?' || code == ':') {
            // getopt_long has already stepped past the long option it refused, so that word is the
            // one before optind.
            outcome.error = Refusal(code, argv[static_cast<std::size_t>(optind - 1)]);
            return outcome;
        }
        const Declared *d = Find(code);
        if (d == nullptr) {
            outcome.error = "unknown option";
            return outcome;
        }
        // Ends the parse at once, so a wrong option after --help is not reported, but one before
        // it is.
        if (d->name == "help") {
            outcome.help = true;
            return outcome;
        }
        if (d->valueName.empty()) {
            if (d->set) {
                d->set();
            }
            continue;
        }
        const std::string value = optarg != nullptr ? optarg : "";
        // Values are stored as they are met: options before a refused one have already taken
        // effect, and a repeated option calls its callback again.
        if (std::string why = d->take(value); !why.empty()) {
            outcome.error = "--";
            outcome.error.append(d->name).append(" ").append(value).append(": ").append(why);
            return outcome;
        }
    }
    // The words after "--" are left over by the loop and are operands even with a leading '-': "a
    // -- -b" gives "a" and "-b".
    for (int i = optind; i < argc; ++i) {
        outcome.operands.emplace_back(argv[static_cast<std::size_t>(i)]);
    }
    return outcome;
}

void DeclarePreparation(OptionParser &parser, prepare::PrepareFlags &flags) {
    parser.Text("\n" + prepare::PrepareHelpIntro());
    for (const prepare::PrepareOptionSpec &option : prepare::PrepareOptionSpecs()) {
        // The callback holds its own copy of the name but only a reference to `flags`.
        const std::string name = option.name;
        if (option.valueName == nullptr) {
            parser.Flag(option.name, 0, option.help,
                        [name, &flags] { prepare::TakePrepareOption(name, {}, flags); });
        } else {
            parser.Value(option.name, 0, option.valueName, option.missing, option.help,
                         [name, &flags](const std::string &value) {
                             return prepare::TakePrepareOption(name, value, flags);
                         });
        }
    }
    parser.Text(prepare::PrepareHelpOutro());
}

std::optional<std::vector<std::string>> ExpandOperands(const std::vector<std::string> &operands,
                                                       std::string &unmatched) {
    std::vector<std::string> expanded;
    for (const std::string &operand : operands) {
        std::vector<std::string> names = common::ExpandPattern(operand);
        // The first pattern without a match ends the expansion, and the names gathered so far are
        // dropped.
        if (names.empty()) {
            unmatched = operand;
            return std::nullopt;
        }
        expanded.insert(expanded.end(), names.begin(), names.end());
    }
    return expanded;
}

CommandLine TakeCommandLine(const OptionParser &parser, const std::string &command,
                            const Arguments &args, const char *usage, const char *footer) {
    CommandLine taken;
    const OptionParser::Outcome parsed = parser.Parse(args);
    if (parsed.help) {
        std::fputs(usage, stdout);
        std::fputs(parser.Help().c_str(), stdout);
        std::fputs(footer, stdout);
        taken.exit = kExitSuccess;
        return taken;
    }
    if (!parsed.error.empty()) {
        // Throws, as Fail does below, so the operands are dereferenced only when they exist.
        FailUsage(command + ": " + parsed.error + " (see --help)");
    }
    std::string unmatched;
    auto operands = ExpandOperands(parsed.operands, unmatched);
    if (!operands) {
        Fail(command + ": no file matches " + unmatched);
    }
    taken.operands = std::move(*operands);
    return taken;
}

}  // namespace orucnv::tool
