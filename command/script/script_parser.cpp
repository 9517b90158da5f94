/*
 * Turns script text into a list of statements by recursive descent, reading the tokens front to
 * back and looking at most one past the current one. statement picks the form from the first
 * tokens, then calls expression, which descends through one method per level of binding, from
 * joining with || and // at the loosest to primary at the tightest. Parentheses, arguments and
 * selections come back to expression, where nesting is counted. The methods pass owned nodes to
 * each other and share the token position and the depth. The first fault throws ScriptError, so no
 * partial list is returned.
 */
#include <algorithm>
#include <cctype>

#include "command/script/script_syntax.h"

namespace korcmd {
namespace {

// Ignores case by folding `a` alone, so `b` has to be given in lower case. Both must end together:
// "calls" does not match "call".
bool same_word(const std::string& a, const char* b) {
    size_t k = 0;
    for (; k < a.size() && b[k] != '\0'; ++k) {
        if (std::tolower(static_cast<unsigned char>(a[k])) != b[k]) return false;
    }
    return k == a.size() && b[k] == '\0';
}

// Good for one pass: script() leaves the position on the End token, so calling it again would give
// an empty list.
class Parser {
public:
    // The list must finish with an End token, as tokenize makes it: peek and next use the last
    // entry as their stop.
    explicit Parser(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

    std::vector<Statement> script() {
        std::vector<Statement> statements;
        while (peek().kind != TokenKind::End) {
            // A stray semicolon is an empty statement and adds nothing to the list.
            if (is_symbol(";")) {
                next();
                continue;
            }
            statements.push_back(statement());
        }
        return statements;
    }

private:
    const Token& peek(size_t ahead = 0) const {
        // Clamped, so looking beyond the last token gives End again.
        size_t at = std::min(position_ + ahead, tokens_.size() - 1);
        return tokens_[at];
    }
    const Token& next() {
        const Token& token = tokens_[position_];
        // Stays put on End, so a loop or a failure there can go on calling peek.
        if (position_ + 1 < tokens_.size()) ++position_;
        return token;
    }
    bool is_symbol(const char* text, size_t ahead = 0) const {
        return peek(ahead).kind == TokenKind::Symbol && peek(ahead).text == text;
    }
    // At the end of the script the fault is shown just past the last token.
    [[noreturn]] void fail(const std::string& expected) const {
        SourcePosition where = peek().where;
        if (peek().kind == TokenKind::End && position_ > 0) where = tokens_[position_ - 1].after;
        throw ScriptError(where, "expected " + expected + ", found " + describe(peek()));
    }
    void expect(const char* symbol, const std::string& what) {
        if (!is_symbol(symbol)) fail(what);
        next();
    }
    // Keeps these words out of expressions; otherwise "x = 1 + print y;" would take print for a
    // variable.
    bool is_keyword(const Token& token) const {
        return token.kind == TokenKind::Name && (same_word(token.text, "call") || same_word(token.text, "print"));
    }

    // Reads one statement together with its closing ';', which the last one needs too. The
    // keywords are tested before assignment, so they cannot be variable names: "print = 3;" fails
    // at the '='.
    Statement statement() {
        Statement statement;
        statement.where = peek().where;
        const Token& first = peek();
        if (first.kind == TokenKind::Name && same_word(first.text, "call")) {
            next();
            statement.kind = StatementKind::Call;
            if (peek().kind != TokenKind::Name) fail("a routine name after 'call'");
            statement.name_where = peek().where;
            statement.name = next().text;
            expect("(", "'(' after the routine name");
            arguments(&statement.arguments, &statement.argument_where);
        } else if (first.kind == TokenKind::Name && same_word(first.text, "print")) {
            next();
            statement.kind = StatementKind::Print;
            // Items cannot be left out as call arguments can: expression fails on an empty one, as
            // in "print a,,b;".
            statement.arguments.push_back(expression());
            while (is_symbol(",")) {
                next();
                statement.arguments.push_back(expression());
            }
        } else if (first.kind == TokenKind::Name && is_symbol("=", 1)) {
            // Chosen by the second token before anything is consumed; a name followed by something
            // else is parsed as an expression.
            statement.kind = StatementKind::Assign;
            statement.name_where = first.where;
            statement.name = next().text;
            next();
            statement.value = expression();
        } else {
            statement.kind = StatementKind::Evaluate;
            statement.value = expression();
        }
        if (!is_symbol(";")) {
            // "x[1] = 2;" ends up here: it does not start with a name and '=', so x[1] is read as
            // an expression that stops at the '='.
            if (statement.kind == StatementKind::Evaluate && is_symbol("=")) {
                fail("';' (only a plain variable name can be assigned to)");
            }
            fail("';' at the end of the statement");
        }
        next();
        return statement;
    }

    // The positions of a call after its "(": an empty position is an omitted argument.
    void arguments(std::vector<std::unique_ptr<Expr>>* list, std::vector<SourcePosition>* where) {
        // Only "()" gives an empty list. Otherwise both sides of each comma count: "(1,)" gives
        // two entries, the second null.
        if (is_symbol(")")) {
            next();
            return;
        }
        for (;;) {
            // Grows in step with `list`. For an omitted argument it holds the place of the ',' or
            // ')' found instead.
            if (where != nullptr) where->push_back(peek().where);
            if (is_symbol(",") || is_symbol(")")) {
                list->push_back(nullptr);
            } else {
                list->push_back(expression());
            }
            if (is_symbol(",")) {
                next();
                continue;
            }
            if (is_symbol(")")) {
                next();
                return;
            }
            fail("',' or ')' in the argument list");
        }
    }

    std::unique_ptr<Expr> binary(const std::string& op, SourcePosition where, std::unique_ptr<Expr> left,
                                 std::unique_ptr<Expr> right) {
        auto node = std::make_unique<Expr>();
        node->kind = ExprKind::Binary;
        node->op = op;
        node->where = where;
        node->children.push_back(std::move(left));
        node->children.push_back(std::move(right));
        return node;
    }

    // Counts one level of nesting while it lives.
    class Nesting {
    public:
        // Adds the levels before testing, so a depth of exactly kMaxNesting still passes. The
        // limit bounds how far the parser recurses on input such as a long run of opening
        // parentheses.
        Nesting(Parser& parser, int levels = 1) : parser_(parser), levels_(levels) {
            parser_.depth_ += levels_;
            if (parser_.depth_ > kMaxNesting) {
                throw ScriptError(parser_.peek().where, "nesting too deep: more than " + std::to_string(kMaxNesting) +
                                                            " levels of parentheses, calls, selections or powers");
            }
        }
        ~Nesting() { parser_.depth_ -= levels_; }

    private:
        Parser& parser_;
        int levels_;
    };

    // A run of operators of one level, as one node worked left to right.
    template <typename Operand, typename IsOperator>
    std::unique_ptr<Expr> chain(Operand operand, IsOperator is_operator) {
        // A lone operand passes through unwrapped, so a plain x gains no node on its way up the
        // levels. "a - b + c" becomes one node with children a, b, c and ops -, +, always one
        // child more than operators. Being flat, a long sum makes the tree no deeper.
        auto first = operand();
        if (!is_operator()) return first;
        auto node = std::make_unique<Expr>();
        node->kind = ExprKind::Chain;
        node->where = first->where;
        node->children.push_back(std::move(first));
        while (is_operator()) {
            const Token& op = next();
            node->ops.push_back(op.text);
            node->op_where.push_back(op.where);
            node->children.push_back(operand());
        }
        return node;
    }

    // Both joining operators share a level, so "a || b // c" groups as (a || b) // c. The level is
    // held until the whole expression has been read.
    std::unique_ptr<Expr> expression() {
        Nesting level(*this);
        return chain([this] { return range(); }, [this] { return is_symbol("||") || is_symbol("//"); });
    }

    // The ends are sums, so "1:n+1" runs to n+1. One colon is the most it takes: in "1:2:3" the
    // second is left over, and the caller fails on it.
    std::unique_ptr<Expr> range() {
        auto left = sum();
        if (is_symbol(":")) {
            const Token& op = next();
            left = binary(":", op.where, std::move(left), sum());
        }
        return left;
    }

    std::unique_ptr<Expr> sum() {
        return chain([this] { return product(); }, [this] { return is_symbol("+") || is_symbol("-"); });
    }

    // Operands go through unary, which is what lets a sign follow an operator, as in "2*-3".
    std::unique_ptr<Expr> product() {
        return chain([this] { return unary(); }, [this] { return is_symbol("*") || is_symbol("/"); });
    }

    // Signs before an operand: the number of minus signs, and where the first sign stands.
    int signs(SourcePosition* where) {
        // Counted in a loop, so a long run of signs costs no recursion.
        int minus = 0;
        *where = peek().where;
        while (is_symbol("-") || is_symbol("+")) {
            if (next().text == "-") ++minus;
        }
        return minus;
    }

    // Negation twice gives the value back; one or two nodes keep the check that the
    // operand is numeric.
    static std::unique_ptr<Expr> negated(std::unique_ptr<Expr> operand, int minus, SourcePosition where) {
        // No minus gives no node, an odd count gives one and any other even count gives two, so
        // five signs build the same tree as one.
        for (int k = 0; k < (minus == 0 ? 0 : minus % 2 == 1 ? 1 : 2); ++k) {
            auto node = std::make_unique<Expr>();
            node->kind = ExprKind::Unary;
            node->op = "-";
            node->where = where;
            node->children.push_back(std::move(operand));
            operand = std::move(node);
        }
        return operand;
    }

    // The signs are read first but wrap the finished power: "-2^2" is the negation of 2^2, which
    // is -4.
    std::unique_ptr<Expr> unary() {
        SourcePosition where;
        int minus = signs(&where);
        return negated(power(), minus, where);
    }

    // Builds one flat node for a run of powers. "2^-3^x" gives children 2, 3, x and negations 0,
    // 1, 0, with two entries in op_where.
    std::unique_ptr<Expr> power() {
        auto base = postfix();
        if (!is_symbol("^")) return base;
        auto node = std::make_unique<Expr>();
        node->kind = ExprKind::Power;
        node->where = base->where;
        node->children.push_back(std::move(base));
        // The base's own sign belongs to unary; this 0 keeps negations in step with children.
        node->negations.push_back(0);
        while (is_symbol("^")) {
            node->op_where.push_back(next().where);
            SourcePosition where;
            int minus = signs(&where);
            node->negations.push_back(minus == 0 ? 0 : minus % 2 == 1 ? 1 : 2);
            node->children.push_back(postfix());
        }
        return node;
    }

    // Selections bind tighter than ^, so "a^b[1]" selects from b. The children are the target, the
    // first selector and, after a comma, the second. A blank selector is null: "x[,2]" gives x,
    // null, 2.
    std::unique_ptr<Expr> postfix() {
        auto target = primary();
        // Selections already finished in this chain. In "x[1][2][3]" the third adds 2 levels and
        // its index expression 1 more, 3 in all.
        int selections = 0;
        while (is_symbol("[")) {
            // Each selection of a chain wraps the one before it; the selection's own
            // level is the one its index expression takes.
            Nesting level(*this, selections++);
            auto node = std::make_unique<Expr>();
            node->kind = ExprKind::Select;
            node->where = next().where;
            node->children.push_back(std::move(target));
            // "x[]" is refused here, while "x[,]" passes with both selectors null.
            if (is_symbol("]")) fail("a selection inside [ ]");
            node->children.push_back(is_symbol(",") ? nullptr : expression());
            if (is_symbol(",")) {
                next();
                node->two_selectors = true;
                node->children.push_back(is_symbol("]") ? nullptr : expression());
            }
            expect("]", node->two_selectors ? "']' after the column selection"
                                            : "',' or ']' after the selection");
            target = std::move(node);
        }
        return target;
    }

    // Reads one operand. Constants leave the node's kind at its default, and names and calls set
    // it.
    std::unique_ptr<Expr> primary() {
        const Token& token = peek();
        auto node = std::make_unique<Expr>();
        node->where = token.where;
        switch (token.kind) {
        case TokenKind::Number:
            node->constant = korhost::Matrix::scalar(next().number);
            return node;
        case TokenKind::Missing:
            next();
            node->constant = korhost::Matrix::scalar(korhost::missing_value());
            return node;
        case TokenKind::Text:
            node->constant = korhost::Matrix::text(1, 1, {next().text});
            return node;
        case TokenKind::Name:
            if (is_keyword(token)) fail("an expression ('" + token.text + "' starts a statement)");
            node->name = next().text;
            // A name is a call when "(" comes next, blanks between them or not. Whether such a
            // function exists is not checked here.
            if (is_symbol("(")) {
                next();
                node->kind = ExprKind::Call;
                arguments(&node->children, nullptr);
            } else {
                node->kind = ExprKind::Variable;
            }
            return node;
        case TokenKind::Symbol:
            // Parentheses leave no node of their own: the inner expression is returned, and the
            // grouping survives in the shape of the tree.
            if (token.text == "(") {
                next();
                auto inner = expression();
                expect(")", "')' to close the parenthesis");
                return inner;
            }
            if (token.text == "{") {
                next();
                node->constant = literal();
                return node;
            }
            break;
        case TokenKind::End:
            break;
        }
        fail("an expression");
    }

    // A matrix literal after its "{": rows of constants separated by commas.
    korhost::Matrix literal() {
        // The two lists grow together, with a filler in the one that does not apply. Mixing
        // throws, so the list used at the end holds real values only, row by row: "{1 2, 3 4}"
        // gives 2 rows, 2 columns and 1, 2, 3, 4.
        std::vector<double> numbers;
        std::vector<std::string> texts;
        // columns stays -1 until the first row ends and sets the width for the rest.
        int32_t rows = 0, columns = -1, in_row = 0;
        bool any_text = false, any_number = false;
        SourcePosition row_start = peek().where;
        // Tested up front because an empty row is a fault further down; "{}" is a numeric matrix
        // of 0 by 0.
        if (is_symbol("}")) {
            next();
            return korhost::Matrix::numeric(0, 0, {});
        }
        for (;;) {
            const Token& token = peek();
            if (token.kind == TokenKind::Number || token.kind == TokenKind::Missing ||
                token.kind == TokenKind::Text || is_symbol("-") || is_symbol("+")) {
                double sign = 1.0;
                // A sign belongs to the number after it and does not subtract: "{1 -2}" and "{1 -
                // 2}" both hold the two elements 1 and -2. One sign is allowed, and not before '.'
                // or a text.
                if (is_symbol("-") || is_symbol("+")) {
                    sign = next().text == "-" ? -1.0 : 1.0;
                    if (peek().kind != TokenKind::Number) fail("a number after the sign");
                }
                const Token& value = next();
                if (value.kind == TokenKind::Text) {
                    any_text = true;
                    texts.push_back(value.text);
                    numbers.push_back(0);
                } else {
                    any_number = true;
                    numbers.push_back(value.kind == TokenKind::Missing ? korhost::missing_value()
                                                                       : sign * value.number);
                    texts.emplace_back();
                }
                if (any_text && any_number) {
                    throw ScriptError(value.where, "a matrix literal holds numbers or texts, not both");
                }
                ++in_row;
                continue;
            }
            if (is_symbol(",") || is_symbol("}")) {
                // Catches a row without elements, as in "{,1}" or "{1,}".
                if (in_row == 0) fail("a number, '.' or a text in the matrix literal");
                // "{1 2, 3}" fails at the 3: row 2 has 1 element, row 1 has 2.
                if (columns >= 0 && in_row != columns) {
                    throw ScriptError(row_start, "row " + std::to_string(rows + 1) + " of the matrix literal has " +
                                                     std::to_string(in_row) + (in_row == 1 ? " element" : " elements") +
                                                     ", row 1 has " + std::to_string(columns));
                }
                columns = in_row;
                in_row = 0;
                ++rows;
                if (next().text == "}") break;
                row_start = peek().where;
                continue;
            }
            fail("a number, '.', a text, ',' or '}' in the matrix literal");
        }
        if (any_text) return korhost::Matrix::text(rows, columns, texts);
        return korhost::Matrix::numeric(rows, columns, numbers);
    }

    // Not changed after construction, so references returned by peek and next stay valid while
    // parsing goes on.
    std::vector<Token> tokens_;
    // The next token to read; it only moves forward.
    size_t position_ = 0;
    // A statement's own expression is level 0; each parenthesis, call or selection
    // around another expression is one level more.
    int depth_ = -1;
};

}  // namespace

// The whole text is tokenized first, so a bad character on the last line is reported ahead of a
// grammar fault on the first.
std::vector<Statement> parse_script(const std::string& source) {
    Parser parser(tokenize(source));
    return parser.script();
}

}  // namespace korcmd
