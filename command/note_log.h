// The notes of one run: written to standard error as they come, in order with
// everything else written there, and kept line by line for the fit report, which a
// script reads instead of standard error.
#pragma once

#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

namespace korcmd {

class NoteLog {
public:
    // Notes go on to `shown` (standard error by default) as they are written.
    explicit NoteLog(std::ostream& shown);
    NoteLog(const NoteLog&) = delete;
    NoteLog& operator=(const NoteLog&) = delete;

    std::ostream& stream() { return stream_; }
    // Every line written so far, in order, without its line break; a last line not yet
    // ended counts too.
    std::vector<std::string> lines() const;

private:
    class Tee : public std::streambuf {
    public:
        explicit Tee(std::streambuf* shown) : shown_(shown) {}
        const std::string& kept() const { return kept_; }

    protected:
        int_type overflow(int_type c) override;
        std::streamsize xsputn(const char* s, std::streamsize n) override;
        int sync() override { return shown_->pubsync(); }

    private:
        std::streambuf* shown_;
        std::string kept_;
    };
    Tee tee_;
    std::ostream stream_;
};

}  // namespace korcmd
