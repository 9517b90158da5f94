// Tokens of the korcurve script language.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace korcmd {

struct SourcePosition {
    int line = 1;
    int column = 1;
};

// A fault in a script, at a place in it.
struct ScriptError : std::runtime_error {
    ScriptError(SourcePosition where, const std::string& text)
        : std::runtime_error(text), position(where) {}
    SourcePosition position;
};

enum class TokenKind {
    Number,   // 12, 0.5, 1e-3
    Missing,  // .
    Text,     // "double-quoted"
    Name,     // letters, digits and _, not starting with a digit
    Symbol,   // ; , ( ) { } [ ] = + - * / ^ : || //
    End,
};

struct Token {
    TokenKind kind = TokenKind::End;
    std::string text;  // the characters as written (a text's content without quotes)
    double number = 0;
    SourcePosition where;
    SourcePosition after;  // just past its last character
};

// Splits a script into tokens; # starts a comment that runs to the end of the line.
// Throws ScriptError at a character that starts no token.
std::vector<Token> tokenize(const std::string& source);

// How a token reads in an error message.
std::string describe(const Token& token);

}  // namespace korcmd
