// The ways a korcurve run can fail, and the exit status each one gives.
#pragma once

#include <stdexcept>
#include <string>

namespace korcmd {

constexpr int kExitFailure = 1;  // a routine, a file or a script failed
constexpr int kExitUsage = 2;    // the command line was not understood

// A command line the command does not understand; the usage line follows the text.
struct UsageError : std::runtime_error {
    UsageError(const std::string& text, std::string usage_line)
        : std::runtime_error(text), usage(std::move(usage_line)) {}
    std::string usage;
};

// A failure while running: an unreadable file, a module that does not load.
struct CommandError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A routine returned a code other than 0.  Its messages have already been reported.
struct RoutineError : std::runtime_error {
    RoutineError(const std::string& text, std::string routine_name, int return_code)
        : std::runtime_error(text), routine(std::move(routine_name)), code(return_code) {}
    std::string routine;
    int code;
};

}  // namespace korcmd
