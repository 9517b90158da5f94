#include "command/subcommands.h"

#include <filesystem>
#include <iostream>

#include "command/csv.h"
#include "command/errors.h"
#include "command/option_words.h"
#include "command/subcommand.h"

namespace korcmd {
namespace {

// The table, in the order of the usage lines.
const std::vector<const Subcommand*>& subcommand_table() {
    static const std::vector<const Subcommand*> table = {
        &spline_subcommand(), &splinec_subcommand(), &splinev_subcommand(),
        &tpspline_subcommand(), &tpsplnev_subcommand(),
    };
    return table;
}

const Subcommand* find_subcommand(const std::string& name) {
    for (const Subcommand* command : subcommand_table()) {
        if (command->name == name) return command;
    }
    return nullptr;
}

const char kFilesHelp[] =
    "Output files appear whole when the run succeeds and not at all when it fails.\n"
    "Exit status: 0 success, 1 a data, file or routine error, 2 a command-line error.\n";

}  // namespace

std::string help_page(const Subcommand& command, const std::string& body) {
    return "usage: " + command.usage + "\n\n" + body + "\n" + kFilesHelp;
}

void write_result(const std::string* path, const korhost::Matrix& result, const std::vector<std::string>& header) {
    if (path != nullptr) {
        write_csv_file(*path, result, header);
    } else {
        write_csv(std::cout, result, header);
        std::cout.flush();
    }
}

void set_argument(Inputs* inputs, int position, korhost::Matrix matrix) {
    const size_t at = static_cast<size_t>(position);
    if (inputs->size() <= at) inputs->resize(at + 1);
    (*inputs)[at] = std::move(matrix);
}

std::string file_name(const std::string& path) { return std::filesystem::path(path).filename().string(); }

bool is_subcommand(const std::string& name) { return find_subcommand(name) != nullptr; }

std::string subcommand_usage(const std::string& name) {
    const Subcommand* command = find_subcommand(name);
    return command != nullptr ? command->usage : "";
}

std::vector<std::string> all_usage_lines() {
    std::vector<std::string> lines;
    for (const Subcommand* command : subcommand_table()) lines.push_back(command->usage);
    lines.push_back("korcurve run SCRIPT");
    lines.push_back("korcurve [demo] [--plots DIR] [--examples DIR]");
    lines.push_back("korcurve SUBCOMMAND --help | korcurve --version");
    return lines;
}

std::string subcommand_help(const std::string& name) {
    const Subcommand* command = find_subcommand(name);
    return command != nullptr ? command->help(*command) : "";
}

int run_subcommand(ModuleSession& session, const std::string& name, const std::vector<std::string>& words) {
    const Subcommand* command = find_subcommand(name);
    if (command == nullptr) throw UsageError("unknown subcommand " + printable(name), "");
    ParsedWords parsed = parse_words(*command, words);
    return command->run(session, *command, parsed);
}

}  // namespace korcmd
