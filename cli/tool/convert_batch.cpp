// convert, several inputs: planned into one folder, converted in parallel with a progress bar,
// each failure reported apart and a summary at the end.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "cli/output/progress_line.h"
#include "cli/platform/batch_support.h"
#include "cli/platform/console.h"
#include "cli/platform/decoder_remarks.h"
#include "cli/platform/terminal.h"
#include "cli/tool/convert_stages.h"
#include "cli/tool/failure.h"
#include "cli/tool/overwrite_guard.h"
#include "common/file_names.h"
#include "orucnv/converter.h"

namespace orucnv::tool {

using common::NameOf;
using common::NativePath;

namespace {

// Shows progress on standard error when it is a terminal (and not quiet), and failures always.
// The bar fits the terminal's width and names the file begun last and the time left.
class Progress {
  public:
    struct Say {
        bool bar = false;
        bool quiet = false;
        bool notes = false;  // each input's notes on its preparation
    };

    Progress(std::size_t total, Say say)
        : total_(total), say_(say), begun_(std::chrono::steady_clock::now()) {
        say_.bar = say_.bar && !say_.quiet;
        Draw();
    }

    void Started(const std::string &input) {
        const std::lock_guard<std::mutex> lock(mutex_);
        current_ = input;
        Draw();
    }

    void Finished(const std::string &input, const ConversionResult &r) {
        const std::lock_guard<std::mutex> lock(mutex_);
        ++done_;
        if (say_.notes && !r.notes.empty() && !say_.quiet) {
            Clear();
        }
        PrintNotes(input, r, say_.quiet || !say_.notes);
        if (!r.warnings.empty() && !say_.quiet) {
            Clear();
        }
        PrintWarnings(input, r, say_.quiet);
        if (!r.ok) {
            ++failed_;
            Clear();
            std::fprintf(DiagnosticFile(), "orucnv: %s\n", Printable(r.Describe(input)).c_str());
        }
        Draw();
    }

    std::size_t Failed() const { return failed_; }

    void End() {
        const std::lock_guard<std::mutex> lock(mutex_);
        Clear();
    }

  private:
    // A terminal that does not say its width is taken as the traditional 80 columns; the last
    // column stays empty, so no terminal wraps the line.
    static std::size_t Columns() {
        const std::size_t columns = StandardErrorColumns();
        return (columns != 0 ? columns : 80) - 1;
    }

    void Clear() {
        if (say_.bar && drawn_) {
            std::fputs(EraseLine(Columns()).c_str(), DiagnosticFile());
            drawn_ = false;
        }
    }

    void Draw() {
        if (!say_.bar) {
            return;
        }
        std::optional<double> left;
        if (done_ != 0) {
            const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - begun_;
            left =
                elapsed.count() / static_cast<double>(done_) * static_cast<double>(total_ - done_);
        }
        const std::size_t columns = Columns();
        const std::string line = output::ProgressLine(
            columns, done_, total_, done_ < total_ ? Printable(current_) : std::string(), left);
        std::fputs((EraseLine(columns) + line).c_str(), DiagnosticFile());
        std::fflush(DiagnosticFile());
        drawn_ = true;
    }

    std::mutex mutex_;
    std::size_t total_;
    std::size_t done_ = 0;
    std::size_t failed_ = 0;
    std::string current_;
    Say say_;
    std::chrono::steady_clock::time_point begun_;
    bool drawn_ = false;
};

// Where each input of a batch goes: into the folder -o names (made when missing), or beside the
// input. Nothing, after the line saying why, when the batch cannot go on.
struct Batch {
    std::vector<std::string> outputs;
    std::string where;  // "into device/", "beside their inputs"
};

void PlanBatch(const Request &r, Batch &batch) {
    std::error_code ec;
    const bool dryRun = r.options.prepare.dryRun;
    if (r.output.empty()) {
        batch.where = "beside their inputs";
        for (const std::string &input : r.inputs) {
            batch.outputs.push_back(BesideInput(input));
        }
    } else {
        const std::filesystem::path folder = NativePath(r.output);
        if (std::filesystem::exists(folder, ec) && !std::filesystem::is_directory(folder, ec)) {
            FailUsage("with several inputs -o names a folder; " + r.output + " is a file");
        }
        if (!dryRun) {
            std::filesystem::create_directories(folder, ec);
        }
        if (!dryRun && !std::filesystem::is_directory(folder, ec)) {
            Fail(r.output + ": cannot create the folder: " +
                 (ec ? ec.message() : std::string("not a folder")));
        }
        batch.where = "into " + r.output;
        for (const std::string &input : r.inputs) {
            batch.outputs.push_back(NameOf(folder / NativePath(StemName(input))));
        }
    }
    std::set<std::string> seen;
    for (const std::string &output : batch.outputs) {
        if (!seen.insert(output).second) {
            FailUsage("two inputs would both be written to " + output);
        }
    }
    RefuseOverwritingInputs("convert", InputsOf(r), batch.outputs);
}

// A batch reads its inputs into memory its workers freed and keep for reuse, which costs no
// fresh pages, while a mapping costs a fault per page and, when it goes, every core running a
// worker a flush of its address cache: 64 inputs of 1.8 MB on 15 jobs took 0.100 s mapped
// against 0.088 s read, 128 of 5.3 MB 0.325 s mapped against 0.342 s read (medians of 15).
constexpr std::uint64_t kSmallestMappedInBatch = std::uint64_t{4} << 20;

unsigned Cores(unsigned jobs) {
    return jobs != 0 ? jobs : std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace

unsigned PreparationThreads(unsigned jobs, std::size_t conversions) {
    const unsigned cores = Cores(jobs);
    const std::size_t workers = std::clamp<std::size_t>(conversions, 1, cores);
    return static_cast<unsigned>(std::max<std::size_t>(1, cores / workers));
}

int ConvertMany(const Request &r) {
    Batch batch;
    PlanBatch(r, batch);
    // -n: the inputs whose output exists are skipped, each named (unless quiet) and counted.
    std::vector<std::size_t> todo;
    std::size_t skipped = 0;
    for (std::size_t i = 0; i < r.inputs.size(); ++i) {
        if (r.noClobber && OutputExists(batch.outputs[i])) {
            ++skipped;
            if (!r.quiet) {
                Complain(kExitSuccess, ExistsLine(batch.outputs[i], "skipped"));
            }
            continue;
        }
        todo.push_back(i);
    }
    PrintTextWarnings(r);
    // Workers that each load and free the converter, and map and unmap their buffers, for
    // every file would wait on each other in the kernel.
    KeepFreedMemoryForReuse();
    const PinnedLibrary converter(CNV_LIBRARY_NAME);
    const std::size_t workers = std::min<std::size_t>(Cores(r.jobs), todo.size());
    ConvertOptions options = r.options;
    options.prepare.options.threads = PreparationThreads(r.jobs, todo.size());
    options.smallestMappedInput = kSmallestMappedInBatch;
    // A dry run's notes are what it is asked for.
    Progress progress(todo.size(),
                      {StandardErrorIsTerminal(), r.quiet, r.verbose || r.options.prepare.dryRun});
    std::atomic<std::size_t> next{0};
    {
        std::vector<std::jthread> threads;
        for (std::size_t w = 0; w < workers; ++w) {
            threads.emplace_back([&] {
                for (std::size_t k = next++; k < todo.size(); k = next++) {
                    const std::size_t i = todo[k];
                    progress.Started(r.inputs[i]);
                    progress.Finished(r.inputs[i],
                                      ConvertFile(r.inputs[i], batch.outputs[i], options));
                }
            });
        }
    }
    progress.End();
    const std::size_t failed = progress.Failed();
    if (failed == 0 && r.quiet) {
        return kExitSuccess;
    }
    const std::string skips =
        skipped == 0 ? std::string() : ", " + std::to_string(skipped) + " skipped as they exist";
    std::fprintf(DiagnosticFile(), "orucnv: %zu of %zu converted %s%s, %zu failed\n",
                 todo.size() - failed, r.inputs.size(), Printable(batch.where).c_str(),
                 skips.c_str(), failed);
    return failed == 0 ? kExitSuccess : kExitFailure;
}

}  // namespace orucnv::tool
