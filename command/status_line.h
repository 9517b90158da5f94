// A one-line status on standard error while a long routine call runs, shown only
// when standard error is a terminal.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace korcmd {

class StatusLine {
public:
    // Shows "`text`, N.N s" once a second until the object goes away, then clears it.
    explicit StatusLine(std::string text);
    ~StatusLine();
    StatusLine(const StatusLine&) = delete;
    StatusLine& operator=(const StatusLine&) = delete;

    // True when standard error is a terminal.
    static bool wanted();

private:
    void show_until_done();

    std::string text_;
    std::chrono::steady_clock::time_point start_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::thread thread_;
};

}  // namespace korcmd
