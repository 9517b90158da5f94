/*
 * Cuts script text into tokens in one forward pass, and words a token for error messages. tokenize
 * drops blanks and comments, then scan_token looks at the next character, hands over to the
 * scanner for that kind of token and stamps the positions before and after it. They share one
 * Scanner, whose advance moves the index together with the line and column, so input has to be
 * consumed through it for positions to stay right. The list ends with an End token even for an
 * empty script, which gives the parser a place to stop and a position to report.
 */
#include "command/script/script_lexer.h"

#include "command/csv.h"

#include <cctype>
#include <cstdlib>

namespace korcmd {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
// The cast is needed here and below: std::isalpha and std::isalnum are undefined for negative
// values other than EOF, and a plain char may be negative for bytes above 127.
bool starts_name(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool continues_name(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// The script's characters with the line and column of the next one.
struct Scanner {
    // Held by reference, so the script text must outlive the Scanner.
    const std::string& source;
    size_t i = 0;
    SourcePosition at;

    bool done() const { return i >= source.size(); }
    // The character `ahead` places on, or NUL past the end.
    char peek(size_t ahead = 0) const { return i + ahead < source.size() ? source[i + ahead] : '\0'; }
    // Tells a NUL character in the script from the end of it, since peek gives '\0' for both.
    bool has(size_t ahead) const { return i + ahead < source.size(); }

    // Moves past `count` characters; CR, LF and CR LF each end a line.
    void advance(size_t count) {
        for (size_t k = 0; k < count && i < source.size(); ++k, ++i) {
            const bool line_end = source[i] == '\n' ||
                                  (source[i] == '\r' && (i + 1 >= source.size() || source[i + 1] != '\n'));
            if (line_end) {
                ++at.line;
                at.column = 1;
            } else {
                ++at.column;
            }
        }
    }
};

// Blanks, and # comments to the end of the line; false when nothing was skipped.
bool skip_blank_or_comment(Scanner* scan) {
    if (is_blank(scan->peek())) {
        scan->advance(1);
        return true;
    }
    if (scan->peek() != '#') return false;
    while (!scan->done() && scan->peek() != '\n' && scan->peek() != '\r') scan->advance(1);
    // The line end itself is left for the next call, which takes it as a blank.
    return true;
}

bool starts_number(const Scanner& scan) {
    return is_digit(scan.peek()) || (scan.peek() == '.' && scan.has(1) && is_digit(scan.peek(1)));
}

// Digits, an optional fraction, and an exponent when digits follow the e.
void scan_number(Scanner* scan, Token* token) {
    const std::string& source = scan->source;
    size_t end = scan->i;
    while (end < source.size() && is_digit(source[end])) ++end;
    // Digits after the point may be absent: "3." is one number.
    if (end < source.size() && source[end] == '.') {
        ++end;
        while (end < source.size() && is_digit(source[end])) ++end;
    }
    if (end < source.size() && (source[end] == 'e' || source[end] == 'E')) {
        // Looks ahead without committing: "1e-3" is one number, while "2e+" ends after the 2 and
        // leaves e and + as tokens of their own.
        size_t exponent = end + 1;
        if (exponent < source.size() && (source[exponent] == '+' || source[exponent] == '-')) ++exponent;
        if (exponent < source.size() && is_digit(source[exponent])) {
            end = exponent;
            while (end < source.size() && is_digit(source[end])) ++end;
        }
    }
    token->kind = TokenKind::Number;
    token->text = source.substr(scan->i, end - scan->i);
    token->number = std::strtod(token->text.c_str(), nullptr);
    scan->advance(end - scan->i);
}

// A double-quoted text on one line; "" inside it stands for one quote.
void scan_text(Scanner* scan, Token* token) {
    scan->advance(1);
    bool closed = false;
    while (!scan->done() && scan->peek() != '\n' && scan->peek() != '\r') {
        if (scan->peek() == '"') {
            if (scan->peek(1) == '"' && scan->has(1)) {
                token->text += '"';
                scan->advance(2);
                continue;
            }
            scan->advance(1);
            closed = true;
            break;
        }
        token->text += scan->peek();
        scan->advance(1);
    }
    // A line end stops the loop too, so a forgotten quote is reported at the opening one instead
    // of swallowing the lines after it.
    if (!closed) throw ScriptError(token->where, "the text is not closed with \" on its line");
    token->kind = TokenKind::Text;
}

void scan_name(Scanner* scan, Token* token) {
    size_t end = scan->i;
    while (end < scan->source.size() && continues_name(scan->source[end])) ++end;
    token->kind = TokenKind::Name;
    token->text = scan->source.substr(scan->i, end - scan->i);
    scan->advance(end - scan->i);
}

// The symbols, || and // among them; throws ScriptError at a character that starts no token.
void scan_symbol(Scanner* scan, Token* token) {
    const char c = scan->peek();
    // Pairs are tested before single characters, or "//" would come out as two divisions. "///"
    // gives // and then /.
    if ((c == '|' || c == '/') && scan->has(1) && scan->peek(1) == c) {
        token->kind = TokenKind::Symbol;
        token->text = std::string(2, c);
        scan->advance(2);
    } else if (std::string(";,(){}[]=+-*/^:").find(c) != std::string::npos) {
        token->kind = TokenKind::Symbol;
        token->text = std::string(1, c);
        scan->advance(1);
    } else if (c == '|') {
        throw ScriptError(token->where, "unexpected '|'; horizontal joining is written ||");
    } else {
        const unsigned char code = static_cast<unsigned char>(c);
        throw ScriptError(token->where, "unexpected " + (std::isprint(code) ? std::string(1, c)
                                                                          : "character code " + std::to_string(code)));
    }
}

Token scan_token(Scanner* scan) {
    Token token;
    token.where = scan->at;
    const char c = scan->peek();
    // Must come before the test for '.', or ".5" would be read as a missing value followed by 5.
    if (starts_number(*scan)) {
        scan_number(scan, &token);
    } else if (c == '.') {
        token.kind = TokenKind::Missing;
        token.text = ".";
        scan->advance(1);
    } else if (c == '"') {
        scan_text(scan, &token);
    } else if (starts_name(c)) {
        scan_name(scan, &token);
    } else {
        scan_symbol(scan, &token);
    }
    token.after = scan->at;
    return token;
}

}  // namespace

std::vector<Token> tokenize(const std::string& source) {
    std::vector<Token> tokens;
    Scanner scan{source, 0, SourcePosition()};
    while (!scan.done()) {
        if (skip_blank_or_comment(&scan)) continue;
        tokens.push_back(scan_token(&scan));
    }
    Token end;
    end.kind = TokenKind::End;
    end.where = scan.at;
    end.after = scan.at;
    tokens.push_back(end);
    return tokens;
}

std::string describe(const Token& token) {
    switch (token.kind) {
    case TokenKind::Number: return "number " + token.text;
    case TokenKind::Missing: return "'.'";
    case TokenKind::Text: return "text \"" + printable(token.text) + "\"";
    case TokenKind::Name: return "'" + token.text + "'";
    case TokenKind::Symbol: return "'" + token.text + "'";
    case TokenKind::End: return "the end of the script";
    }
    return "?";
}

}  // namespace korcmd
