/*
 * Finds the korcurve module and the sample data, loads the module on first use, and runs its
 * routines for the subcommands. A ModuleSession starts with only a path; routine() and call() both
 * go through host(), which loads the module once and keeps it. call() sends the routine's report
 * lines to one stream and its summary tables to another, and turns failures into exceptions. The
 * same tables can be written as CSV.
 */
#include "command/module_session.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>

#include "command/csv.h"
#include "command/errors.h"
#include "command/output_files.h"

#if defined(_WIN32)
#include <windows.h>
#elif defined(__linux__)
#include <unistd.h>
#endif

#ifndef KORCURVE_DEFAULT_MODULE
#if defined(_WIN32)
#define KORCURVE_DEFAULT_MODULE "korcurve.dll"
#else
#define KORCURVE_DEFAULT_MODULE "korcurve.so"
#endif
#endif
#ifndef KORCURVE_EXAMPLES_DIR
#define KORCURVE_EXAMPLES_DIR "examples"
#endif

namespace fs = std::filesystem;

namespace korcmd {

// Asks the system for the program's real path, since argv[0] may be a bare name found through
// PATH. Where that fails, argv[0] is taken relative to the current folder.
std::string program_directory(const char* argv0) {
    std::string path;
#if defined(_WIN32)
    char buffer[4096];
    DWORD length = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
    // A length equal to the buffer's size means the path was cut short, so it is not used.
    if (length > 0 && length < sizeof buffer) path.assign(buffer, length);
#elif defined(__linux__)
    char buffer[4096];
    ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    // readlink adds no terminating zero, so the length has to be given.
    if (length > 0) path.assign(buffer, static_cast<size_t>(length));
#endif
    if (path.empty() && argv0 != nullptr) path = argv0;
    std::error_code error;
    fs::path absolute = fs::absolute(fs::path(path), error);
    if (error) absolute = fs::path(path);
    return absolute.parent_path().string();
}

std::string find_module(const std::string& option, const std::string& program_dir) {
    if (!option.empty()) return option;
    const char* variable = std::getenv("KORCURVE_MODULE");
    // A variable that is set but empty counts as not set.
    if (variable != nullptr && *variable != '\0') return variable;
    return (fs::path(program_dir) / KORCURVE_DEFAULT_MODULE).string();
}

std::string find_examples(const std::string& option, const std::string& program_dir) {
    if (!option.empty()) return option;
    std::error_code error;
    fs::path beside = fs::path(program_dir) / "examples";
    // With the error argument, a folder that is missing or cannot be read gives false and does not
    // throw.
    if (fs::is_directory(beside, error)) return beside.string();
    return KORCURVE_EXAMPLES_DIR;
}

ModuleSession::ModuleSession(std::string module_path) : module_path_(std::move(module_path)) {}

ModuleSession::~ModuleSession() = default;

korhost::Host& ModuleSession::host() {
    if (!host_) {
        auto host = std::make_unique<korhost::Host>();
        std::string error;
        if (!host->load(module_path_, &error)) {
            throw CommandError("cannot load the korcurve module: " + error +
                               " (give its path with --module or KORCURVE_MODULE)");
        }
        // Stored only after a successful load, so a failed one leaves host_ empty and the next
        // call tries again.
        host_ = std::move(host);
    }
    return *host_;
}

const korhost::RoutineInfo& ModuleSession::routine(const std::string& name) {
    const korhost::RoutineInfo* info = host().routine(name);
    if (info == nullptr) throw CommandError("the module " + module_path_ + " has no routine " + name);
    return *info;
}

korhost::CallOutcome ModuleSession::call(const std::string& name, const Inputs& inputs,
                                         std::ostream& messages, std::ostream& tables) {
    // Called for its exception alone: an unknown name is reported with the module's path.
    routine(name);
    korhost::CallOutcome outcome = host().call(name, inputs);
    if (!outcome.called) throw CommandError(outcome.host_text);
    // Shown before the code is tested, so that a failing routine's own messages still reach the
    // user.
    for (const auto& line : outcome.report_lines()) messages << line << '\n';
    messages.flush();
    if (outcome.code != 0) {
        throw RoutineError(name + " failed with return code " + std::to_string(outcome.code), name,
                           outcome.code);
    }
    for (const auto& table : outcome.tables) print_summary_table(tables, table);
    tables.flush();
    return outcome;
}

namespace {

// The CSV file asks for the full form and the printed table for the short one; integers look the
// same in both.
std::string summary_value(const korhost::SummaryRow& row, bool full) {
    if (row.integer) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.0f", row.value);
        return buffer;
    }
    return full ? format_number(row.value) : format_short(row.value, 10);
}

}  // namespace

void print_summary_table(std::ostream& out, const korhost::SummaryTable& table) {
    out << (table.title.empty() ? table.manager_title : table.title) << '\n';
    size_t width = 0;
    for (const auto& row : table.rows) width = std::max(width, row.label.size());
    for (const auto& row : table.rows) {
        // Lines the values up: with labels n and lambda the width is 6, so n gets 6 - 1 + 3 = 8
        // spaces and lambda gets 3.
        out << "  " << row.label << std::string(width - row.label.size() + 3, ' ')
            << summary_value(row, false) << '\n';
    }
}

void write_summary_csv(const std::string& path, const korhost::SummaryTable& table) {
    write_file_whole(path, [&](std::ostream& out) {
        out << "label,value\n";
        for (const auto& row : table.rows) out << csv_quote(row.label) << ',' << summary_value(row, true) << '\n';
    });
}

}  // namespace korcmd
