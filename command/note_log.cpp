#include "command/note_log.h"

namespace korcmd {

NoteLog::NoteLog(std::ostream& shown) : tee_(shown.rdbuf()), stream_(&tee_) {}

std::vector<std::string> NoteLog::lines() const {
    std::vector<std::string> lines;
    const std::string& text = tee_.kept();
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// A note that cannot be shown (standard error closed) is still kept for the report, as
// the other writes to standard error fail unseen.
NoteLog::Tee::int_type NoteLog::Tee::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    kept_.push_back(traits_type::to_char_type(c));
    shown_->sputc(traits_type::to_char_type(c));
    return c;
}

std::streamsize NoteLog::Tee::xsputn(const char* s, std::streamsize n) {
    kept_.append(s, static_cast<size_t>(n));
    shown_->sputn(s, n);
    return n;
}

}  // namespace korcmd
