/*
 * Carries a failure from where it is met to the subcommand boundary: helpers throw Failure, and
 * RunCommand turns whatever exception escapes into one complaint and an exit code.
 */
#include "cli/tool/failure.h"

#include <exception>
#include <new>

#include "common/file_io.h"

namespace orucnv::tool {

void Fail(const std::string &message) {
    throw Failure(kExitFailure, message);
}

void FailUsage(const std::string &message) {
    throw Failure(kExitUsage, message);
}

std::string CurrentFailure() {
    try {
        // Rethrows the exception in flight to learn its type; with none in flight this calls
        // std::terminate.
        throw;
    } catch (const std::bad_alloc &) {
        return "out of memory";
    } catch (const std::exception &e) {
        return e.what();
    } catch (...) {
        return "an unknown failure";
    }
}

int RunCommand(int (*run)(const Arguments &args), const Arguments &args) {
    try {
        return run(args);
    } catch (const Failure &failure) {
        // Failure is caught first to keep its own exit code, such as kExitUsage; other exceptions
        // become kExitFailure.
        return Complain(failure.Exit(), failure.what());
    } catch (...) {
        return Complain(kExitFailure, CurrentFailure());
    }
}

std::vector<std::uint8_t> ReadFile(const std::string &path) {
    std::string error;
    auto bytes = common::ReadWholeFile(path, error);
    if (!bytes) {
        Fail(error);
    }
    return std::move(*bytes);
}

void WriteFile(const std::string &path, std::span<const std::uint8_t> bytes) {
    std::string error;
    if (!common::WriteWholeFile(path, bytes, error)) {
        Fail(error);
    }
}

}  // namespace orucnv::tool
