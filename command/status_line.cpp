/*
 * Redraws a timed status line on standard error from a thread that the constructor starts, until
 * the destructor sets done_, wakes the thread and joins it.
 */
#include "command/status_line.h"

#include <cstdio>

#if defined(_WIN32)
#include <io.h>
#define KOR_ISATTY _isatty
#define KOR_FILENO _fileno
#else
#include <unistd.h>
#define KOR_ISATTY isatty
#define KOR_FILENO fileno
#endif

namespace korcmd {

bool StatusLine::wanted() { return KOR_ISATTY(KOR_FILENO(stderr)) != 0; }

// thread_ is declared last in the class, so the mutex, the condition variable and done_ exist
// before the new thread touches them.
StatusLine::StatusLine(std::string text)
    : text_(std::move(text)), start_(std::chrono::steady_clock::now()), thread_([this] { show_until_done(); }) {}

StatusLine::~StatusLine() {
    {
        // Under the mutex, done_ cannot change between the thread's test and its sleep, which
        // would lose the wake-up and delay the join.
        std::lock_guard<std::mutex> lock(mutex_);
        done_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void StatusLine::show_until_done() {
    std::unique_lock<std::mutex> lock(mutex_);
    size_t shown = 0;
    for (;;) {
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        char line[400];
        int length = std::snprintf(line, sizeof line, "\r%s, %.1f s", text_.c_str(), seconds);
        if (length > 0) {
            shown = static_cast<size_t>(length);
            std::fputs(line, stderr);
            std::fflush(stderr);
        }
        if (wake_.wait_for(lock, std::chrono::seconds(1), [this] { return done_; })) break;
    }
    // Blank the status out, so that what follows starts on a clean line.
    std::fprintf(stderr, "\r%*s\r", static_cast<int>(shown), "");
    std::fflush(stderr);
}

}  // namespace korcmd
