// Scripts: the language's constructs, syntax and run-time errors with their places,
// routine calls by position, and the shipped example scripts.
#include <cstring>

#include "command_support.h"

namespace {

using cmdtest::CommandTest;
using cmdtest::contains;
using cmdtest::example;
using cmdtest::expected;
using cmdtest::same_csv;

// One script runs from top to bottom and its whole output is compared as a single string, so a
// change in spacing or in one value fails the test. Later statements use a, b and x from earlier
// ones, which makes their order matter.
TEST_F(CommandTest, ScriptLanguageConstructs) {
    write("m.csv", "p,q\n1,2\n.,4\n");
    // Some lines pin down rules that are easy to break. a[3] is 3, so elements are counted along
    // the rows; down the columns it would be 2. -2^2 is -4 because the power binds before the
    // sign, while 7 - 2 - 1 = 4 and 8 / 2 / 2 = 2 group from the left. 0.5:2 steps by 1 and stops
    // at 1.5, before passing the end. In {-1.5 +2 1e3} the signs belong to the numbers, giving
    // three elements and no sum.
    write("lang.kor", R"(# every construct once
a = {1 2, 3 4};
b = a * 2 + 1;                       # elementwise, with scalars
print b;
print a + a, a / {2 4, 6 8};
print 1:4, 3:1, 0.5:2;
print a || {5, 6}, a // {5 6};       # horizontal and vertical joining
print a[2, ], a[ , 1], a[{2 1}, 2], a[3], (1:5)[{5 1}];
print t(a), nrow(a), ncol(a);
print {1 . 3} + 1, . * 2;            # missing values stay missing
print "text", {"x" "y"}, "quote "" inside";
print sqrt(4), abs(-2.5), exp(0), log(1), sin(0), cos(0), sqrt(-1), log({1 0});
print -2^2, 2^-1, (1 + 2) * 3, 7 - 2 - 1, 8 / 2 / 2, 1 / 3, 1 / 0;
print {-1.5 +2 1e3, . 0 2.5e-3};
x = read("m.csv"); print x;
write(x * 10, "out.csv", {"p" "q"});
X = 5; print x;                      # names are the same in any letter case
e = {}; print e, nrow(e) || ncol(e);
)");
    auto result = run({"run", "lang.kor"});
    ASSERT_EQ(result.status, 0) << result.err;
    // sqrt(-1), log of 0 and 1 / 0 give missing values without a message, so standard error stays
    // empty.
    EXPECT_EQ(result.err, "");
    // The print layout: a matrix held in a variable gets a heading with its name and shape, a
    // matrix expression gets none, and a single number is bare even when it has a name.
    // Neighbouring numbers share a line, as in "2 2" for nrow and ncol. A blank line separates two
    // matrices of one print, but not a matrix from a single number or text. Columns are aligned to
    // the right, and 1 / 3 shows 8 digits.
    EXPECT_EQ(result.out,
              "b (2 x 2)\n   3  5\n   7  9\n"
              "   2  4\n   6  8\n\n   0.5  0.5\n   0.5  0.5\n"
              "   1  2  3  4\n\n   3  2  1\n\n   0.5  1.5\n"
              "   1  2  5\n   3  4  6\n\n   1  2\n   3  4\n   5  6\n"
              "   3  4\n\n   1\n   3\n\n   4\n   2\n3\n   5  1\n"
              "   1  3\n   2  4\n2 2\n"
              "   2  .  4\n.\n"
              "text\n   x  y\nquote \" inside\n"
              "2 2.5 1 0 0 1 .\n   0  .\n"
              "-4 0.5 9 4 2 0.33333333 .\n"
              "   -1.5  2    1000\n      .  0  0.0025\n"
              "x (2 x 2)\n   1  2\n   .  4\n"
              "5\n"
              "e (0 x 0) empty\n\n   0  0\n");
    // The missing value passes through the multiplication and is written as a dot again.
    EXPECT_EQ(read("out.csv"), "p,q\n10,20\n.,40\n");
}

TEST_F(CommandTest, ScriptNumbersSurviveReadAndWriteExactly) {
    // These values break a writer that rounds: 0.30000000000000004 needs 17 significant digits,
    // 4.9406564584124654e-324 is the smallest positive double, and -0 must keep its sign.
    const std::vector<std::string> numbers = {"0.1",       "0.30000000000000004", "1e-300", "-2.5e+300",
                                              "4.9406564584124654e-324", "123456789.12345679", "-0", "."};
    std::string text = "v\n";
    for (const auto& n : numbers) text += n + "\n";
    write("in.csv", text);
    write("copy.kor", "x = read(\"in.csv\");\nwrite(x, \"out.csv\", {\"v\"});\n");
    auto result = run({"run", "copy.kor"});
    ASSERT_EQ(result.status, 0) << result.err;
    auto out = cmdtest::parse_csv(read("out.csv"));
    ASSERT_EQ(out.rows.size(), numbers.size());
    for (size_t k = 0; k < numbers.size(); ++k) {
        // A missing value has no number to parse, so its text is compared.
        if (numbers[k] == ".") {
            EXPECT_EQ(out.rows[k][0], ".");
            continue;
        }
        double a = std::strtod(numbers[k].c_str(), nullptr);
        double b = std::strtod(out.rows[k][0].c_str(), nullptr);
        // The bytes are compared because == takes -0 and 0 as equal and would miss a lost sign.
        // The text itself may differ, as long as it reads back to the same double.
        EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << numbers[k] << " came back as " << out.rows[k][0];
    }
}

// read() of a file as R's write.csv writes it: the row names (numbers or text) are not
// data, with a note; text in another column is refused naming its place.
TEST_F(CommandTest, ScriptReadLeavesOutRowNames) {
    write("numbered.csv", "\"\",\"x\",\"y\"\n\"1\",0.5,2\n\"2\",1.5,3\n");
    write("named.csv", "\"\",\"x\",\"y\"\n\"Mazda RX4\",0.5,2\n\"Datsun 710\",1.5,3\n");
    write("text.csv", "x,y\n0.5,2\n1.5,three\n");
    for (const char* file : {"numbered.csv", "named.csv"}) {
        SCOPED_TRACE(file);
        // The comma makes {"x", "y"} a column of two labels, where other scripts here pass a row
        // such as {"p" "q"}; write accepts both shapes.
        write("copy.kor", std::string("d = read(\"") + file + "\");\nwrite(d, \"out.csv\", {\"x\", \"y\"});\n");
        auto result = run({"run", "copy.kor"});
        ASSERT_EQ(result.status, 0) << result.err;
        // Both files must give the same output, so numeric row names are dropped just as text ones
        // are and do not become a third column.
        EXPECT_EQ(read("out.csv"), "x,y\n0.5,2\n1.5,3\n");
        EXPECT_TRUE(contains(result.err, std::string("korcurve: note: the first column of ") + file +
                                             " has no name, as R's write.csv writes row names"))
            << result.err;
    }
    write("text.kor", "d = read(\"text.csv\");\n");
    auto text = run({"run", "text.kor"});
    EXPECT_EQ(text.status, 1);
    EXPECT_TRUE(contains(text.err, "text.csv:3: column 2 (y) is not a number: \"three\"")) << text.err;
}

// Each script holds one mistake, and the complete message is compared, place included. Lines and
// columns count from 1.
TEST_F(CommandTest, ScriptSyntaxErrorsGiveFileLineColumnAndWhatWasExpected) {
    struct Case {
        std::string script;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"print 1;\nx = 1 + ;", "t.kor:2:9: error: expected an expression, found ';'"},
        {"print 1;\nx = 1", "t.kor:2:6: error: expected ';' at the end of the statement, found the end of the script"},
        {"x = 1\ny = 2;", "t.kor:2:1: error: expected ';' at the end of the statement, found 'y'"},
        {"x = (1 + 2;", "t.kor:1:11: error: expected ')' to close the parenthesis, found ';'"},
        {"x = {1 2,\n 3};", "t.kor:2:2: error: row 2 of the matrix literal has 1 element, row 1 has 2"},
        {"x = {1 \"a\"};", "t.kor:1:8: error: a matrix literal holds numbers or texts, not both"},
        {"x = {1 y};", "t.kor:1:8: error: expected a number, '.', a text, ',' or '}' in the matrix literal, found 'y'"},
        {"print \"abc;", "t.kor:1:7: error: the text is not closed with \" on its line"},
        {"x = 1 $ 2;", "t.kor:1:7: error: unexpected $"},
        {"x = 1 | 2;", "t.kor:1:7: error: unexpected '|'; horizontal joining is written ||"},
        {"call (x);", "t.kor:1:6: error: expected a routine name after 'call', found '('"},
        {"call SPLINE f;", "t.kor:1:13: error: expected '(' after the routine name, found 'f'"},
        {"x[1] = 2;", "t.kor:1:6: error: expected ';' (only a plain variable name can be assigned to), found '='"},
        {"x = a[];", "t.kor:1:7: error: expected a selection inside [ ], found ']'"},
        {"x = a[1, 2;", "t.kor:1:11: error: expected ']' after the column selection, found ';'"},
        {"x = f(1 2);", "t.kor:1:9: error: expected ',' or ')' in the argument list, found number 2"},
        {"x = print;", "t.kor:1:5: error: expected an expression ('print' starts a statement), found 'print'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        write("t.kor", c.script);
        auto result = run({"run", "t.kor"});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");  // nothing runs when the script does not parse
        // The comparison is exact, so parsing must stop at the first error and add no follow-up
        // messages.
        EXPECT_EQ(result.err, c.message + "\n");
    }
}

// These scripts parse, so the statements before the failing one take effect. A case that starts
// with "print 1;" shows this through its output, and its "print 2;" must leave no trace.
TEST_F(CommandTest, ScriptRunTimeErrorsStopTheScriptWithStatusOne) {
    struct Case {
        std::string script;
        std::vector<std::string> err;  // lines of standard error, the last one the error
    };
    // The column depends on what failed: an operator or a range is reported at its sign, a
    // selection at its bracket, a function or routine at its name. A bad argument of a call has
    // its own place: in "call SPLINE(f, , 1);" the empty input is reported at column 16, the comma
    // that closes it. When a routine itself refuses its input, its own message comes first,
    // without a place, and the script's error follows with the return code.
    const std::vector<Case> cases = {
        {"x = y + 1;", {"t.kor:1:5: error: y has no value"}},
        {"x = {1 2} + {1 2 3};",
         {"t.kor:1:11: error: '+' needs matrices of the same shape or a single number, not 1 x 2 and 1 x 3"}},
        {"x = {1 2} || {1, 2};", {"t.kor:1:11: error: '||' needs matrices with the same number of rows, not 1 x 2 and 2 x 1"}},
        {"x = {1 2} // {\"a\" \"b\"};", {"t.kor:1:11: error: '//' cannot join numbers and texts"}},
        {"x = \"a\" * 2;", {"t.kor:1:9: error: '*' needs numeric operands"}},
        {"a = {1 2 3};\nx = a[0];", {"t.kor:2:6: error: the element selection 0 is not a whole number from 1 to 3"}},
        {"a = {1 2, 3 4};\nx = a[ , 3];",
         {"t.kor:2:6: error: the column selection 3 is not a whole number from 1 to 2"}},
        {"x = 1:.;", {"t.kor:1:6: error: a range cannot start or end at a missing value"}},
        {"x = sin(\"a\");", {"t.kor:1:5: error: sin: argument 1 must be numeric"}},
        {"x = nrow(1, 2);", {"t.kor:1:5: error: nrow(matrix) takes 1 argument, given 2"}},
        {"x = read(1);", {"t.kor:1:5: error: read: argument 1 must be a text, not a 1 x 1 numeric matrix"}},
        {"x = read(\"absent.csv\");", {"t.kor:1:5: error: cannot read absent.csv: No such file or directory"}},
        {"x = foo(1);", {"t.kor:1:5: error: unknown function foo"}},
        {"call NOSUCH(x);", {"t.kor:1:6: error: the module has no routine NOSUCH"}},
        {"call SPLINE(f);", {"t.kor:1:6: error: SPLINE takes 1 result and 1 to 6 inputs, given 1 position"}},
        {"call SPLINE(f, , 1);", {"t.kor:1:16: error: input 1 of SPLINE is required"}},
        {"call SPLINE(1, {0 0, 1 1});", {"t.kor:1:13: error: result 1 of SPLINE must be a variable name"}},
        {"call SPLINEV(x, {0 0});", {"t.kor:1:6: error: SPLINEV is a function: write value = SPLINEV(...);"}},
        {"x = SPLINE({0 0, 1 1});", {"t.kor:1:5: error: SPLINE is a call: write call SPLINE(results, inputs);"}},
        {"print 1;\nd = {1 2 3 4};\ncall SPLINE(f, d);\nprint 2;",
         {"SPLINE: the data matrix D must have 2 or 3 columns (x, y and an optional weight).",
          "t.kor:3:1: error: SPLINE failed with return code 101"}},
        {"c = {0 1 2 3 4, 1 0 0 0 0};\nv = SPLINEV(c, 0.5, 3);",
         {"SPLINEV: DELTA and NOUT cannot both be given.", "t.kor:2:5: error: SPLINEV failed with return code 5"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        write("t.kor", c.script);
        auto result = run({"run", "t.kor"});
        EXPECT_EQ(result.status, 1);
        std::string lines;
        // The lines are joined into one text, so their order counts and an extra line fails the
        // case.
        for (const auto& line : c.err) lines += line + "\n";
        EXPECT_EQ(result.err, lines);
        // Statements before the failing one have run, none after it.
        EXPECT_EQ(result.out, contains(c.script, "print 1;") ? "1\n" : "");
    }
}

// A call lists the results first and then the inputs, and an empty position leaves an input out.
// The values are written to files and compared with stored results.
TEST_F(CommandTest, ScriptsCallRoutinesByPosition) {
    // SPLINEC fills three results, so closed is its first input and the two empty positions after
    // it are omitted inputs. SPLINEV takes the coefficients from that call and must come after it;
    // a mistake in coeff would show in v.csv as well. In the last SPLINE call the 5 is the fourth
    // input and sets the number of rows, which print nrow(ignored) confirms.
    write("calls.kor", "data = read(\"" + example("noisy.csv") + "\");\n" +
                           "closed = read(\"" + example("closed_curve.csv") + "\");\n" + R"(
type = {"periodic" "parametric"};
call SPLINEC(curve, coeff, ends, closed, , , 200, type);
print type;                                  # SPLINEC changed it in place
write(curve, "curve.csv", {"x" "y"});
write(coeff, "coeff.csv", {"t" "ax" "bx" "cx" "dx" "ay" "by" "cy" "dy"});
write(ends, "ends.csv", {"angle_first" "angle_last"});
v = SPLINEV(coeff, , 9);
write(v, "v.csv", {"x" "y"});
call SPLINE(s, data, 0.3, , 101);
write(s, "s.csv", {"x" "y"});
call SPLINE(ignored, data, , , 5,);          # a trailing empty position is an omitted input
print nrow(ignored);
)");
    auto result = run({"run", "calls.kor"});
    ASSERT_EQ(result.status, 0) << result.err;
    // The script set type in small letters; the capitals printed here show that the call wrote
    // back to its input variable.
    EXPECT_EQ(result.out, "type (1 x 2)\n   PERIODIC  PARAMETRIC\n5\n");
    EXPECT_TRUE(same_csv(read("curve.csv"), expected("splinec_closed_fitted.csv")));
    EXPECT_TRUE(same_csv(read("coeff.csv"), expected("splinec_closed_coeff.csv")));
    EXPECT_TRUE(same_csv(read("ends.csv"), expected("splinec_closed_ends.csv")));
    EXPECT_TRUE(same_csv(read("v.csv"), expected("splinev_closed.csv")));
    EXPECT_TRUE(same_csv(read("s.csv"), expected("spline_smooth.csv")));

    // TPSPLINE has four results before its inputs. A range is a row, so t() turns it into a
    // column, and halving it gives steps of 0.5. The same column is joined to gcv with ||, which
    // requires equal numbers of rows. TPSPLNEV uses the coef of the call before it.
    write("thin.kor", "x = read(\"" + example("surface_x.csv") + "\");\ny = read(\"" + example("surface_y.csv") +
                          "\");\n" + R"(
grid = t(-8:2) / 2;
call TPSPLINE(fitted, coef, leverage, gcv, x, y, grid);
write(fitted, "fitted.csv", {"fitted"});
write(coef, "coef.csv", {"coef"});
write(leverage, "leverage.csv", {"leverage"});
write(t(-8:2) / 2 || gcv, "gcv.csv", {"log10_n_lambda" "gcv"});
call TPSPLNEV(values, x, x, coef);
write(x || values, "values.csv", {"x1" "x2" "value"});
)");
    auto thin = run({"run", "thin.kor"});
    ASSERT_EQ(thin.status, 0) << thin.err;
    // The summary goes to standard error although the run succeeds, so this stream cannot be
    // expected to be empty here.
    EXPECT_TRUE(contains(thin.err, "Summary of Tpspline Call\n")) << thin.err;
    EXPECT_TRUE(same_csv(read("fitted.csv"), expected("tpspline_surface_fitted.csv")));
    EXPECT_TRUE(same_csv(read("coef.csv"), expected("tpspline_surface_coef.csv")));
    EXPECT_TRUE(same_csv(read("leverage.csv"), expected("tpspline_surface_leverage.csv")));
    EXPECT_TRUE(same_csv(read("gcv.csv"), expected("tpspline_surface_gcv.csv")));
    EXPECT_TRUE(same_csv(read("values.csv"), expected("tpsplnev_surface.csv")));
}

// Covers where read() looks for a relative name, first the working folder and then the script's
// own, and how errors name a script that has no file.
TEST_F(CommandTest, ScriptFilesAreFoundBesideTheScriptAndScriptsCanComeFromStandardInput) {
    cmdtest::fs::create_directories(dir_ / "sub");
    // The file has no header: a first line of numbers is read as data.
    write("sub/d.csv", "1,2\n");
    write("sub/s.kor", "print read(\"d.csv\");\n");
    auto beside = run({"run", "sub/s.kor"});
    EXPECT_EQ(beside.status, 0) << beside.err;
    EXPECT_EQ(beside.out, "   1  2\n");
    // A file of that name in the working folder comes first.
    write("d.csv", "3,4\n");
    // sub/d.csv is still there, so the result shows which folder takes precedence.
    auto here = run({"run", "sub/s.kor"});
    EXPECT_EQ(here.out, "   3  4\n");

    // A dash in place of the file name reads the script from standard input, given here as the
    // last argument of run.
    auto piped = run({"run", "-"}, "", "x = 2;\nprint x * 3;\n");
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out, "6\n");
    auto faulty = run({"run", "-"}, "", "x = ;\n");
    EXPECT_EQ(faulty.status, 1);
    // Errors in a piped script use <stdin> where the file name would stand.
    EXPECT_EQ(faulty.err, "<stdin>:1:5: error: expected an expression, found ';'\n");
    auto absent = run({"run", "absent.kor"});
    EXPECT_EQ(absent.status, 1);
    // No statement has been read at this point, so the message carries the program's name in place
    // of a line and column.
    EXPECT_EQ(absent.err, "korcurve: cannot read the script absent.kor\n");
}

TEST_F(CommandTest, ShippedExampleScriptsRun) {
    for (const char* script : {"smoothing.kor", "closed_curve.kor", "surface.kor"}) {
        SCOPED_TRACE(script);
        auto result = run({"run", example(script)});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_FALSE(result.out.empty());
    }
    // The scripts live in the examples folder, yet their files are looked for in the test's own
    // folder: relative output names follow the working folder, not the script.
    EXPECT_TRUE(renders(path("smoothing.svg")));
    EXPECT_TRUE(renders(path("closed_curve.svg")));
    // The stored result is the one that the SPLINE call with 0.3 and 101 is held to in
    // ScriptsCallRoutinesByPosition, so a change to the example's settings would fail here.
    EXPECT_TRUE(same_csv(read("smoothing_fit.csv"), expected("spline_smooth.csv")));
    EXPECT_TRUE(exists("surface_fit.csv"));
}

}  // namespace
