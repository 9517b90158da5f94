// korcurve: the command-line front end of the stand-in host.
//
//   korcurve spline DATA.csv [options]     one subcommand per routine (see --help)
//   korcurve run SCRIPT                    runs a script
//   korcurve                               the built-in demo
#include <cstring>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <iostream>
#include <string>
#include <vector>

#include "command/csv.h"
#include "command/demo.h"
#include "command/errors.h"
#include "command/module_session.h"
#include "command/script/script_interpreter.h"
#include "command/subcommands.h"

namespace {

using namespace korcmd;

const char kRunUsage[] = "korcurve run SCRIPT";
const char kDemoUsage[] = "korcurve [demo] [--plots DIR] [--examples DIR]";

// The stream is a parameter because the same text is an answer on standard output when asked for,
// and part of an error on standard error when main gets a UsageError without a usage line.
void print_help(std::ostream& out) {
    out << "usage:\n";
    for (const auto& line : all_usage_lines()) out << "  " << line << '\n';
    out << "Every form also takes --module PATH (else $KORCURVE_MODULE, else the module next to\n"
           "the program).  CSV files: a first line that is not numeric is a header; fields may\n"
           "be quoted; an empty field, \".\" and NA are missing values.\n"
           "korcurve SUBCOMMAND --help explains every option of a subcommand.\n";
}

// The program's own version is printed before the module is touched, so a module that does not
// load costs one explaining line and not the whole answer; the exit status stays 0.
void print_version(std::ostream& out, ModuleSession& session) {
    out << "korcurve " << KORCURVE_VERSION << '\n';
    try {
        const ImageInformation* image = session.host().image();
        if (image != nullptr) {
            // strnlen stops at the size of the field, so a text that fills it without a
            // terminating zero is not read past its end.
            out << "module " << session.module_path() << ": release "
                << std::string(image->release, strnlen(image->release, sizeof image->release)) << ", built "
                << std::string(image->build_date, strnlen(image->build_date, sizeof image->build_date)) << '\n';
        }
    } catch (const CommandError& error) {
        out << "module: " << error.what() << '\n';
    }
}

// Takes "--NAME VALUE" or "--NAME=VALUE" out of the words; false when absent.
bool take_option(std::vector<std::string>* words, const std::string& name, std::string* value,
                 const std::string& usage) {
    // Takes only the first occurrence; a second one stays among the words for the caller's later
    // checks. The word after the name is its value whatever it looks like, even if it starts with
    // dashes.
    for (size_t i = 0; i < words->size(); ++i) {
        const std::string& word = (*words)[i];
        if (word == name) {
            if (i + 1 >= words->size() || (*words)[i + 1].empty()) {
                throw UsageError("option " + name + " needs a value", usage);
            }
            *value = (*words)[i + 1];
            // The value is copied before this, as erasing moves the words that the reference
            // points into.
            words->erase(words->begin() + static_cast<long>(i), words->begin() + static_cast<long>(i) + 2);
            return true;
        }
        // Comparing one character more than the name keeps longer names apart: for --module the
        // ninth character has to be =, so --modules=x does not match.
        if (word.compare(0, name.size() + 1, name + "=") == 0) {
            *value = word.substr(name.size() + 1);
            if (value->empty()) throw UsageError("option " + name + " needs a value", usage);
            words->erase(words->begin() + static_cast<long>(i));
            return true;
        }
    }
    return false;
}

// Sorts the words into help, version, demo, script or subcommand, and returns the exit status. The
// order of the tests matters, because the demo accepts whatever starts with two dashes.
int run(int argc, char** argv) {
    std::vector<std::string> words(argv + 1, argv + argc);
    const std::string program_dir = program_directory(argc > 0 ? argv[0] : nullptr);
    std::string module_option;
    std::string first = words.empty() ? "" : words[0];
    // Serves only the error for a --module without a value, which can arise before the kind of
    // command is settled.
    const std::string usage = is_subcommand(first) ? subcommand_usage(first)
                              : first == "run"     ? kRunUsage
                                                   : kDemoUsage;
    // Removed before the dispatch, so --module may stand anywhere, also ahead of the subcommand.
    take_option(&words, "--module", &module_option, usage);
    // The session just keeps the path here; the module is loaded at the first use of host(), so
    // help works without one.
    ModuleSession session(find_module(module_option, program_dir));

    if (!words.empty() && (words[0] == "--help" || words[0] == "-h" || words[0] == "help")) {
        // A second word that is no subcommand gives the general help, still with status 0.
        if (words.size() == 2 && is_subcommand(words[1])) {
            std::cout << subcommand_help(words[1]);
        } else {
            print_help(std::cout);
        }
        return 0;
    }
    if (!words.empty() && words[0] == "--version") {
        print_version(std::cout, session);
        return 0;
    }
    // --help and --version have to be handled by now, or they would be taken for demo options. No
    // words at all also means the demo.
    if (words.empty() || words[0] == "demo" || words[0].compare(0, 2, "--") == 0) {
        if (!words.empty() && words[0] == "demo") words.erase(words.begin());
        DemoSettings settings;
        std::string examples_option;
        take_option(&words, "--examples", &examples_option, kDemoUsage);
        take_option(&words, "--plots", &settings.plots_dir, kDemoUsage);
        // Both demo options are out of the list here, so whatever is left is a mistake.
        if (!words.empty()) throw UsageError("unexpected " + printable(words[0]), kDemoUsage);
        settings.examples_dir = find_examples(examples_option, program_dir);
        return run_demo(session, settings, std::cout, std::cerr);
    }
    const std::string command = words[0];
    words.erase(words.begin());
    if (command == "run") {
        if (words.size() == 1 && (words[0] == "--help" || words[0] == "-h")) {
            std::cout << "usage: " << kRunUsage << '\n';
            return 0;
        }
        if (words.size() != 1) throw UsageError("run takes one script", kRunUsage);
        // A lone dash is let through as the script's name.
        if (words[0].size() > 1 && words[0][0] == '-') throw UsageError("unknown option " + printable(words[0]), kRunUsage);
        return run_script_file(session, words[0], std::cout, std::cerr);
    }
    // The empty usage makes main print the list of all forms.
    if (!is_subcommand(command)) throw UsageError("unknown subcommand " + printable(command), "");
    // Help wins over the other words and is looked for before they are parsed, so an incomplete
    // command can still be explained.
    for (const auto& word : words) {
        if (word == "--help" || word == "-h") {
            std::cout << subcommand_help(command);
            return 0;
        }
    }
    return run_subcommand(session, command, words);
}

}  // namespace

int main(int argc, char** argv) {
#if defined(__GLIBC__)
    // Large blocks freed during a run (the module's work area, the host's copies) are
    // reused for the next ones instead of going back to the system and coming again as
    // fresh pages, each a page fault.
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    // 1 << 30 bytes is 1 GiB: free memory at the top of the heap is kept until it exceeds that.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
#endif
    try {
        return run(argc, argv);
    } catch (const UsageError& error) {
        // Flushing first puts the results already written ahead of the message when both streams
        // end in one place.
        std::cout.flush();
        std::cerr << "korcurve: " << error.what() << '\n';
        if (error.usage.empty()) {
            print_help(std::cerr);
        } else {
            std::cerr << "usage: " << error.usage << '\n';
        }
        return kExitUsage;
    } catch (const RoutineError& error) {
        std::cout.flush();
        std::cerr << "korcurve: " << error.what() << '\n';
        return kExitFailure;
    } catch (const CommandError& error) {
        std::cout.flush();
        std::cerr << "korcurve: " << error.what() << '\n';
        return kExitFailure;
    } catch (const std::exception& error) {
        // Catches what the library throws, such as std::bad_alloc, so that it ends in a message
        // and a status and not in std::terminate.
        std::cout.flush();
        std::cerr << "korcurve: " << error.what() << '\n';
        return kExitFailure;
    }
}
