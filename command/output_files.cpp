#include "command/output_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "command/errors.h"

#if defined(_WIN32)
#include <process.h>
#define KOR_GETPID _getpid
#else
#include <unistd.h>
#define KOR_GETPID getpid
#endif

namespace korcmd {
namespace {

OutputBatch* g_open_batch = nullptr;

// "cannot write PATH: the system's reason" (the reason left out when there is none).
CommandError cannot_write(const std::string& path, int error) {
    return CommandError("cannot write " + path + (error != 0 ? std::string(": ") + std::strerror(error) : ""));
}

std::string temporary_name(const std::string& path) {
    static int counter = 0;
    namespace fs = std::filesystem;
    fs::path target(path);
    std::string name = "." + target.filename().string() + ".part-" + std::to_string(KOR_GETPID()) + "-" +
                       std::to_string(++counter);
    return (target.parent_path() / name).string();
}

void move_into_place(const std::string& from, const std::string& to) {
    std::error_code error;
    std::filesystem::rename(from, to, error);
    if (error) {
        // Some systems do not rename over an existing file.
        std::filesystem::remove(to, error);
        std::filesystem::rename(from, to, error);
    }
    if (error) {
        const int reason = error.value();
        std::filesystem::remove(from, error);
        throw cannot_write(to, reason);
    }
}

}  // namespace

void write_file_whole(const std::string& path, const std::function<void(std::ostream&)>& writer) {
    if (path == "-") {
        // "-" names standard output, as it names standard input where data are read.
        writer(std::cout);
        std::cout.flush();
        if (!std::cout) throw CommandError("cannot write to standard output");
        return;
    }
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (std::filesystem::is_directory(status)) throw CommandError("cannot write " + path + ": it is a folder");
    const bool link = std::filesystem::is_symlink(std::filesystem::symlink_status(path, error));
    if (link || (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))) {
        // A device, a pipe or a link (/dev/stdout, a named pipe) is written through as it
        // is: renaming a file over it would replace the link or the device itself.
        errno = 0;
        std::ofstream out(path, std::ios::binary);
        if (!out) throw cannot_write(path, errno);
        writer(out);
        out.flush();
        if (!out) throw cannot_write(path, errno);
        return;
    }
    const std::string temporary = temporary_name(path);
    {
        errno = 0;
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) throw cannot_write(path, errno);
        bool written = false;
        try {
            writer(out);
            out.flush();
            written = static_cast<bool>(out);
        } catch (...) {
            out.close();
            std::filesystem::remove(temporary, error);
            throw;
        }
        out.close();
        if (!written || !out) {
            const int reason = errno;
            std::filesystem::remove(temporary, error);
            throw cannot_write(path, reason);
        }
    }
    if (g_open_batch != nullptr) {
        g_open_batch->staged_.emplace_back(temporary, path);
    } else {
        move_into_place(temporary, path);
    }
}

OutputBatch::OutputBatch() : outer_(g_open_batch) { g_open_batch = this; }

OutputBatch::~OutputBatch() {
    g_open_batch = outer_;
    std::error_code error;
    for (const auto& file : staged_) std::filesystem::remove(file.first, error);
}

void OutputBatch::commit() {
    // A file named twice keeps the last writing.
    std::vector<std::pair<std::string, std::string>> staged = std::move(staged_);
    staged_.clear();
    for (size_t k = 0; k < staged.size(); ++k) {
        try {
            move_into_place(staged[k].first, staged[k].second);
        } catch (...) {
            std::error_code error;
            for (size_t rest = k + 1; rest < staged.size(); ++rest) std::filesystem::remove(staged[rest].first, error);
            throw;
        }
    }
}

}  // namespace korcmd
