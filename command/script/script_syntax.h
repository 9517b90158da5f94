// The parsed form of a korcurve script.
//
//   script     := statement*
//   statement  := "call" NAME "(" [arg] ("," [arg])* ")" ";"
//               | "print" expr ("," expr)* ";"
//               | NAME "=" expr ";"
//               | expr ";"
//               | ";"
//   expr       := range (("||" | "//") range)*          horizontal, vertical joining
//   range      := sum [":" sum]
//   sum        := product (("+" | "-") product)*
//   product    := unary (("*" | "/") unary)*
//   unary      := ("-" | "+")* power
//   power      := postfix ("^" ("-" | "+")* postfix)*       right to left
//   postfix    := primary ("[" [expr] ["," [expr]] "]")*  row and column selection
//   primary    := NUMBER | "." | TEXT | NAME | NAME "(" [arg] ("," [arg])* ")"
//               | "(" expr ")" | "{" [row ("," row)*] "}"
//   row        := literal+;  literal := ["-" | "+"] NUMBER | "." | TEXT
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "command/script/script_lexer.h"
#include "korhost/korhost.h"

namespace korcmd {

enum class ExprKind {
    Constant,   // a number, ".", a text or a {...} literal: `constant`
    Variable,   // `name`
    Call,       // `name`(arguments); an omitted argument is null
    Unary,      // `op` children[0]; op "-"
    Binary,     // children[0] `op` children[1]; op ":"
    Chain,      // children[0] ops[0] children[1] ops[1] ... worked left to right;
                // ops of one level: + -, * /, or || //
    Power,      // children[0] ^ (children[1] ^ ...), worked right to left; the part
                // from children[k] on is negated negations[k] times first
    Select,     // children[0][children[1], children[2]]; null selects all
};

// Parentheses, calls and selections may nest this deep; a long run of operators of
// one level is no nesting and has no limit.
constexpr int kMaxNesting = 100;

struct Expr {
    ExprKind kind = ExprKind::Constant;
    SourcePosition where;
    std::string name;  // Variable, Call
    std::string op;    // Unary, Binary
    std::vector<std::string> ops;          // Chain
    std::vector<SourcePosition> op_where;  // Chain, Power: where each operator stands
    std::vector<int> negations;            // Power
    korhost::Matrix constant;
    std::vector<std::unique_ptr<Expr>> children;
    bool two_selectors = false;  // Select: m[r, c] rather than m[i]
};

enum class StatementKind { Assign, Call, Print, Evaluate };

struct Statement {
    StatementKind kind = StatementKind::Evaluate;
    SourcePosition where;
    std::string name;                               // Assign: the variable; Call: the routine
    SourcePosition name_where;
    std::vector<std::unique_ptr<Expr>> arguments;   // Call positions (null: omitted), Print items
    std::vector<SourcePosition> argument_where;     // where each Call position starts
    std::unique_ptr<Expr> value;                    // Assign, Evaluate
};

// Parses a script; throws ScriptError saying what was expected where.
std::vector<Statement> parse_script(const std::string& source);

}  // namespace korcmd
