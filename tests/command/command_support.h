// Running the built korcurve command from tests, and reading what it writes.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace cmdtest {

namespace fs = std::filesystem;

// The command sits next to the module in the build folder.
inline std::string command_path() {
    const char* module = std::getenv("KORCURVE_MODULE");
    fs::path path = (module != nullptr && *module != '\0') ? fs::path(module) : fs::path(KORCURVE_MODULE_PATH);
    return (path.parent_path() / "korcurve").string();
}

// The emulator (with a trailing space) that a 32-bit command must run under on a
// kernel that runs no 32-bit program, from KORCURVE_RUNNER; empty where it runs itself.
inline std::string command_runner() {
    const char* runner = std::getenv("KORCURVE_RUNNER");
    return (runner != nullptr && *runner != '\0') ? std::string(runner) + " " : std::string();
}

inline fs::path examples_dir() { return fs::path(KORCURVE_SOURCE_DIR) / "examples"; }
inline fs::path expected_dir() { return fs::path(KORCURVE_SOURCE_DIR) / "tests" / "command" / "expected"; }
inline std::string example(const std::string& name) { return (examples_dir() / name).string(); }
inline std::string expected(const std::string& name) { return (expected_dir() / name).string(); }

inline std::string shell_quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

inline std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void write_text(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

inline bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// How many times part occurs in text.
inline size_t count_of(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// The number after `key` in text such as "smoothing: smooth=0.3 df=9.2 ...", NaN when
// key is absent.
inline double number_after(const std::string& text, const std::string& key) {
    const size_t at = text.find(key);
    if (at == std::string::npos) return std::nan("");
    return std::strtod(text.c_str() + at + key.size(), nullptr);
}

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

// A test with a scratch folder of its own, in which the command runs.
class CommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "-" + info->name();
        for (auto& c : name) {
            if (c == '/') c = '-';
        }
        dir_ = fs::temp_directory_path() / ("korcurve-" + name + "-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(dir_);
    }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    void write(const std::string& name, const std::string& text) const { write_text(dir_ / name, text); }
    std::string read(const std::string& name) const { return read_text(dir_ / name); }
    bool exists(const std::string& name) const { return fs::exists(dir_ / name); }

    // Runs the command with `args` in the scratch folder; `environment` goes before it
    // on the shell line (e.g. "env -u KORCURVE_MODULE").
    RunResult run(const std::vector<std::string>& args, const std::string& environment = "",
            const std::string& input = "") const {
        std::string line = "cd " + shell_quote(dir_.string()) + " && " + environment + " " +
                           command_runner() + shell_quote(command_path());
        for (const auto& arg : args) line += " " + shell_quote(arg);
        line += " > " + shell_quote(path(".stdout")) + " 2> " + shell_quote(path(".stderr"));
        if (!input.empty()) {
            write(".stdin", input);
            line += " < " + shell_quote(path(".stdin"));
        }
        int raw = std::system(line.c_str());
        RunResult result;
#if defined(_WIN32)
        result.status = raw;
#else
        result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
#endif
        result.out = read(".stdout");
        result.err = read(".stderr");
        return result;
    }

    // Renders an SVG file with a real SVG renderer; false when it fails.
    ::testing::AssertionResult renders(const std::string& svg) const {
        if (std::system("command -v rsvg-convert > /dev/null 2>&1") != 0) {
            return ::testing::AssertionFailure() << "rsvg-convert is not installed";
        }
        std::string png = svg + ".png";
        std::string line = "rsvg-convert -o " + shell_quote(png) + " " + shell_quote(svg) + " 2> " +
                           shell_quote(svg + ".render.txt");
        if (std::system(line.c_str()) != 0) {
            return ::testing::AssertionFailure() << "rsvg-convert failed on " << svg << ": "
                                                 << read_text(svg + ".render.txt");
        }
        std::error_code error;
        auto size = fs::file_size(png, error);
        if (error || size < 2000) return ::testing::AssertionFailure() << "no image from " << svg;
        return ::testing::AssertionSuccess();
    }

    fs::path dir_;
};

// A CSV text as written by the command: a header and rows of fields.
struct Csv {
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
};

inline bool is_number(const std::string& field, double* value) {
    if (field.empty()) return false;
    char* end = nullptr;
    *value = std::strtod(field.c_str(), &end);
    return *end == '\0';
}

inline Csv parse_csv(const std::string& text) {
    Csv csv;
    std::istringstream in(text);
    std::string line;
    bool first = true;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        std::vector<std::string> fields;
        std::string field;
        std::istringstream parts(line);
        while (std::getline(parts, field, ',')) fields.push_back(field);
        if (line.back() == ',') fields.push_back("");
        bool numeric = true;
        for (const auto& f : fields) {
            double v;
            if (f != "." && !is_number(f, &v)) numeric = false;
        }
        if (first && !numeric) {
            csv.header = fields;
        } else {
            csv.rows.push_back(fields);
        }
        first = false;
    }
    return csv;
}

// The numbers of one column ("." reads as NaN).
inline std::vector<double> column(const Csv& csv, size_t k) {
    std::vector<double> values;
    for (const auto& row : csv.rows) {
        double v = std::nan("");
        if (k < row.size() && row[k] != ".") is_number(row[k], &v);
        values.push_back(v);
    }
    return values;
}

// Compares CSV text with an expected file: the same header and shape, texts equal,
// numbers equal to a relative 1e-12 (relative to the larger of the value and a
// thousandth of its column's largest magnitude, so that rounding noise around zero
// passes), missing values where expected.
inline ::testing::AssertionResult same_csv(const std::string& actual_text, const std::string& expected_path) {
    std::ifstream probe(expected_path);
    if (!probe) return ::testing::AssertionFailure() << "no expected file " << expected_path;
    Csv actual = parse_csv(actual_text);
    Csv want = parse_csv(read_text(expected_path));
    if (actual.header != want.header) return ::testing::AssertionFailure() << "header differs from " << expected_path;
    if (actual.rows.size() != want.rows.size()) {
        return ::testing::AssertionFailure() << actual.rows.size() << " rows, expected " << want.rows.size() << " ("
                                             << expected_path << ")";
    }
    std::vector<double> scale;
    for (const auto& row : want.rows) {
        if (scale.size() < row.size()) scale.resize(row.size(), 0.0);
        for (size_t k = 0; k < row.size(); ++k) {
            double v;
            if (is_number(row[k], &v)) scale[k] = std::max(scale[k], std::fabs(v));
        }
    }
    for (size_t i = 0; i < want.rows.size(); ++i) {
        const auto& a = actual.rows[i];
        const auto& w = want.rows[i];
        if (a.size() != w.size()) return ::testing::AssertionFailure() << "row " << i + 1 << " has another width";
        for (size_t k = 0; k < w.size(); ++k) {
            double x, y;
            bool numbers = is_number(a[k], &x) && is_number(w[k], &y);
            if (!numbers) {
                if (a[k] != w[k]) {
                    return ::testing::AssertionFailure() << "row " << i + 1 << " field " << k + 1 << ": " << a[k]
                                                         << " vs " << w[k] << " (" << expected_path << ")";
                }
                continue;
            }
            double tolerance = 1e-12 * std::max({std::fabs(x), std::fabs(y), 1e-3 * scale[k]});
            if (!(std::fabs(x - y) <= tolerance)) {
                return ::testing::AssertionFailure() << "row " << i + 1 << " field " << k + 1 << ": " << a[k]
                                                     << " vs " << w[k] << " (" << expected_path << ")";
            }
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace cmdtest
