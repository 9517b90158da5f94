#include "command/script/script_lexer.h"

#include "command/csv.h"

#include <cctype>
#include <cstdlib>

namespace korcmd {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool starts_name(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool continues_name(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

}  // namespace

std::vector<Token> tokenize(const std::string& source) {
    std::vector<Token> tokens;
    SourcePosition at;
    size_t i = 0;
    auto advance = [&](size_t count) {
        for (size_t k = 0; k < count && i < source.size(); ++k, ++i) {
            // CR, LF and CR LF each end a line.
            const bool line_end = source[i] == '\n' ||
                                  (source[i] == '\r' && (i + 1 >= source.size() || source[i + 1] != '\n'));
            if (line_end) {
                ++at.line;
                at.column = 1;
            } else {
                ++at.column;
            }
        }
    };
    while (i < source.size()) {
        char c = source[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
            advance(1);
            continue;
        }
        if (c == '#') {
            while (i < source.size() && source[i] != '\n' && source[i] != '\r') advance(1);
            continue;
        }
        Token token;
        token.where = at;
        if (is_digit(c) || (c == '.' && i + 1 < source.size() && is_digit(source[i + 1]))) {
            size_t end = i;
            while (end < source.size() && is_digit(source[end])) ++end;
            if (end < source.size() && source[end] == '.') {
                ++end;
                while (end < source.size() && is_digit(source[end])) ++end;
            }
            if (end < source.size() && (source[end] == 'e' || source[end] == 'E')) {
                size_t exponent = end + 1;
                if (exponent < source.size() && (source[exponent] == '+' || source[exponent] == '-')) {
                    ++exponent;
                }
                if (exponent < source.size() && is_digit(source[exponent])) {
                    end = exponent;
                    while (end < source.size() && is_digit(source[end])) ++end;
                }
            }
            token.kind = TokenKind::Number;
            token.text = source.substr(i, end - i);
            token.number = std::strtod(token.text.c_str(), nullptr);
            advance(end - i);
        } else if (c == '.') {
            token.kind = TokenKind::Missing;
            token.text = ".";
            advance(1);
        } else if (c == '"') {
            // "" inside a text stands for one quote.
            advance(1);
            bool closed = false;
            while (i < source.size() && source[i] != '\n' && source[i] != '\r') {
                if (source[i] == '"') {
                    if (i + 1 < source.size() && source[i + 1] == '"') {
                        token.text += '"';
                        advance(2);
                        continue;
                    }
                    advance(1);
                    closed = true;
                    break;
                }
                token.text += source[i];
                advance(1);
            }
            if (!closed) throw ScriptError(token.where, "the text is not closed with \" on its line");
            token.kind = TokenKind::Text;
        } else if (starts_name(c)) {
            size_t end = i;
            while (end < source.size() && continues_name(source[end])) ++end;
            token.kind = TokenKind::Name;
            token.text = source.substr(i, end - i);
            advance(end - i);
        } else if ((c == '|' || c == '/') && i + 1 < source.size() && source[i + 1] == c) {
            token.kind = TokenKind::Symbol;
            token.text = std::string(2, c);
            advance(2);
        } else if (std::string(";,(){}[]=+-*/^:").find(c) != std::string::npos) {
            token.kind = TokenKind::Symbol;
            token.text = std::string(1, c);
            advance(1);
        } else if (c == '|') {
            throw ScriptError(token.where, "unexpected '|'; horizontal joining is written ||");
        } else {
            const unsigned char code = static_cast<unsigned char>(c);
            throw ScriptError(token.where, "unexpected " + (std::isprint(code) ? std::string(1, c)
                                                                              : "character code " + std::to_string(code)));
        }
        token.after = at;
        tokens.push_back(token);
    }
    Token end;
    end.kind = TokenKind::End;
    end.where = at;
    end.after = at;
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
