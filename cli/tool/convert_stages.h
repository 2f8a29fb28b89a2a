// The stages of `orucnv convert`: the request taken from the command line (convert_request),
// what is said of each input (convert_report), one input (convert_one) or a batch
// (convert_batch); convert_command ties them together.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "cli/tool/conversion.h"
#include "cli/tool/options.h"

namespace orucnv::tool {

struct TagFile {
    int slot;
    std::string path;
};

struct Request {
    std::vector<std::string> inputs;
    std::string output;
    ConvertOptions options;
    std::vector<TagFile> tagFiles;
    unsigned jobs = 0;
    bool quiet = false;
    bool verbose = false;    // a batch's notes on each input
    bool noClobber = false;  // an existing output is left alone
    std::set<int> slots;     // the text slots given so far, by --tag or --tag-file
};

// The options of convert, declared once for the parse and the help, in the help's order.
OptionParser ConvertOptionsParser(Request &r, bool &modeGiven, bool &pcm8);
// The usage error of options that each parsed but do not go together, or nothing.
std::string OptionsProblem(const Request &r, bool modeGiven, bool pcm8);
// Throws the usage error of a request the options alone do not refuse.
void CheckRequest(const Request &r, bool modeGiven, bool pcm8);
// Reads every --tag-file into its text slot; throws the failure of one that cannot be read.
void ReadTagFiles(Request &r);
// The files the command reads: the sounds and the tag files.
std::vector<std::string> InputsOf(const Request &r);
// "<stem>.mid" of an input ("output.mid" for one without a stem).
std::string StemName(const std::string &input);
// Where an input goes without -o: <stem>.mid in the input's own folder.
std::string BesideInput(const std::string &input);

// The notes of an input's preparation, unless quiet.
void PrintNotes(const std::string &input, const ConversionResult &r, bool quiet);
// Once for the run: the texts are the same for every input.
void PrintTextWarnings(const Request &r);
void PrintWarnings(const std::string &input, const ConversionResult &r, bool quiet);

// The threads each conversion's preparation may use when `conversions` run side by side on
// `jobs` threads (0: one per core): the cores left over by the conversions are shared out among
// them, so a batch of many inputs prepares each on one thread.
unsigned PreparationThreads(unsigned jobs, std::size_t conversions);

// One input; its exit code, or a thrown Failure.
int ConvertOne(const Request &r);
// Several inputs into one folder; the exit code after the summary.
int ConvertMany(const Request &r);

}  // namespace orucnv::tool
