// The command line: every usage error (status 2 and a usage line), faults in CSV
// files, and where the command finds its module.
#include "command_support.h"

namespace {

using cmdtest::CommandTest;
using cmdtest::contains;
using cmdtest::example;

// The test looks for this whole text in standard error, byte for byte. The adjacent literals join
// into one line that ends in a newline, so a new or reordered option of spline has to be changed
// here in the same way.
const char kSplineUsage[] =
    "usage: korcurve spline DATA.csv [--x COL --y COL [--w COL]] [--smooth S|gcv|df=K] [--gcv-plot FILE.svg] [--delta D] [--nout N] "
    "[--type ENDS[,KIND]] [--slope A0,A1 | --end-derivatives D0,D1] [--sort] "
    "[--at-data | --at NEW.csv|X1,X2,...] [--extrapolate linear|missing] [--deriv 0|1|2] [--se [--level L]] [--out FITTED.csv] [--plot FILE.svg] "
    "[--residual-plot FILE.svg] [--report FILE.json] [--sep SEP] [--na omit|fail] [--period P]\n";
// Matched whole like the text above. Because of the closing newline, nothing may follow the last
// option on its line.
const char kSplinevUsage[] =
    "usage: korcurve splinev COEFF.csv [--nout N | --delta D | --grid GRID.csv] [--out POINTS.csv]\n";

// Runs each command line of a table and checks four things: status 2, an empty standard output,
// the exact first line of standard error, and a usage text somewhere in it.
TEST_F(CommandTest, UsageErrorsExitWithStatusTwoAndAUsageLine) {
    // This input serves many cases and is also given as --out in one of them, so that case's
    // message has to be built from the same path.
    const std::string data = example("noisy.csv");
    struct Case {
        std::vector<std::string> args;
        std::string message;  // the first line of standard error
        std::string usage;    // a line that must follow
    };
    // Files such as c.csv, g.csv and x.csv are not written by this test. An unreadable file gives
    // status 1 (see the CSV test below), so status 2 here also means that the options are judged
    // before the data is read. Some cases sit on an edge: 1e999 overflows a double and counts as
    // no number, "30," ends in an empty item, and f.csv and ./f.csv are two spellings of one file,
    // with the later one quoted in the message.
    const std::vector<Case> cases = {
        {{"spline"}, "korcurve: spline takes 1 file (DATA.csv), given 0", kSplineUsage},
        {{"spline", data, data}, "korcurve: spline takes 1 file (DATA.csv), given 2", kSplineUsage},
        {{"spline", data, "--smoth", "1"}, "korcurve: unknown option --smoth for spline", kSplineUsage},
        {{"spline", data, "--smooth"}, "korcurve: option --smooth needs a value", kSplineUsage},
        {{"spline", data, "--out="}, "korcurve: option --out needs a value", kSplineUsage},
        {{"spline", data, "--smooth", "1", "--smooth=2"}, "korcurve: option --smooth is given twice", kSplineUsage},
        {{"spline", data, "--smooth", "abc"}, "korcurve: option --smooth needs a number, gcv or df=K, not \"abc\"", kSplineUsage},
        {{"spline", data, "--nout", "1e999"}, "korcurve: option --nout needs a number, not \"1e999\"", kSplineUsage},
        {{"spline", data, "--slope", "30,x"},
         "korcurve: option --slope needs numbers separated by commas, not \"30,x\"", kSplineUsage},
        {{"spline", data, "--slope", "30,"},
         "korcurve: option --slope needs numbers separated by commas, not \"30,\"", kSplineUsage},
        {{"spline", data, "--coeff", "c.csv"}, "korcurve: unknown option --coeff for spline", kSplineUsage},
        {{"spline", data, "-x"}, "korcurve: unknown option -x for spline", kSplineUsage},
        {{"splinev", "c.csv", "--delta", "0.1", "--grid", "g.csv"},
         "korcurve: options --delta and --grid cannot both be given", kSplinevUsage},
        {{"splinev", "c.csv", "--plot", "p.svg"}, "korcurve: unknown option --plot for splinev", kSplinevUsage},
        {{"spline", data, "--out", "f.csv", "--plot", "p.svg", "--report", "./f.csv"},
         "korcurve: options --out and --report name the same file, ./f.csv; each output needs a file of its own",
         kSplineUsage},
        {{"spline", data, "--out", data},
         "korcurve: option --out names " + data + ", a file this command reads; write the output to another file",
         kSplineUsage},
        {{"spline", data, "--at", "new.csv", "--out", "./new.csv"},
         "korcurve: option --out names ./new.csv, a file this command reads; write the output to another file",
         kSplineUsage},
        {{"splinec", data, "--at", "new.csv", "--coeff", "new.csv"},
         "korcurve: option --coeff names new.csv, a file this command reads; write the output to another file",
         "usage: korcurve splinec"},
        {{"splinev", "c.csv", "--grid", "g.csv", "--out", "g.csv"},
         "korcurve: option --out names g.csv, a file this command reads; write the output to another file",
         kSplinevUsage},
        {{"splinev", "c.csv", "--delta", "0.1", "--nout", "3"},
         "korcurve: options --nout and --delta cannot both be given: SPLINEV takes the number of points or where "
         "they lie",
         kSplinevUsage},
        {{"splinev", "c.csv", "--grid", "g.csv", "--nout", "3"},
         "korcurve: options --nout and --grid cannot both be given: SPLINEV takes the number of points or where "
         "they lie",
         kSplinevUsage},
        {{"tpspline", "x.csv"}, "korcurve: tpspline takes 2 files (X.csv Y.csv), given 1",
         "usage: korcurve tpspline (X.csv Y.csv | DATA.csv --x COLS --y COL) [--lambda V1,V2,...]"},
        {{"tpspline", "x.csv", "y.csv", "--lambda", "-1,,2"},
         "korcurve: option --lambda needs numbers separated by commas, not \"-1,,2\"", "usage: korcurve tpspline"},
        {{"tpsplnev", "a.csv", "b.csv"}, "korcurve: tpsplnev takes 3 files (NEW.csv X.csv COEF.csv), given 2",
         "usage: korcurve tpsplnev NEW.csv X.csv COEF.csv [--x COLS] [--out VALUES.csv]\n"},
        {{"frobnicate"}, "korcurve: unknown subcommand frobnicate", "  korcurve run SCRIPT\n"},
        {{"run"}, "korcurve: run takes one script", "usage: korcurve run SCRIPT\n"},
        {{"run", "a.kor", "b.kor"}, "korcurve: run takes one script", "usage: korcurve run SCRIPT\n"},
        {{"run", "-x"}, "korcurve: unknown option -x", "usage: korcurve run SCRIPT\n"},
        {{"demo", "extra"}, "korcurve: unexpected extra", "usage: korcurve [demo] [--plots DIR] [--examples DIR]\n"},
        {{"--plots"}, "korcurve: option --plots needs a value", "usage: korcurve [demo]"},
        {{"spline", data, "--module"}, "korcurve: option --module needs a value", kSplineUsage},
    };
    // --at reads a file where one exists (else it is a list of points).
    write("new.csv", "x\n1\n2\n");
    // The table goes through one loop, so a new usage error needs only a new row. EXPECT rather
    // than ASSERT lets the remaining rows run after a failure.
    for (const auto& c : cases) {
        std::string line;
        for (const auto& arg : c.args) line += " " + arg;
        // Names the command line in every failure of this pass; without it the loop would not tell
        // which row failed.
        SCOPED_TRACE("korcurve" + line);
        auto result = run(c.args);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        // Cuts at the first newline and compares the rest exactly. With no newline, find returns
        // npos and substr keeps the whole text, so a message without a line end still gives a
        // readable failure.
        EXPECT_EQ(result.err.substr(0, result.err.find('\n')), c.message) << result.err;
        // A search, not a comparison: the rows that give only the start of a usage line, such as
        // "usage: korcurve splinec", leave its options open.
        EXPECT_TRUE(contains(result.err, c.usage)) << result.err;
    }
}

// Help that was asked for is a success: status 0 and text on standard output, whereas usage errors
// write to standard error.
TEST_F(CommandTest, HelpListsEveryForm) {
    for (const char* flag : {"--help", "-h", "help"}) {
        auto result = run({flag});
        EXPECT_EQ(result.status, 0);
        // Only the start of each form is given, so options can be added to the help without
        // touching this list.
        for (const char* form : {"korcurve spline DATA.csv", "korcurve splinec DATA.csv", "korcurve splinev COEFF.csv",
                                 "korcurve tpspline (X.csv Y.csv", "korcurve tpsplnev NEW.csv", "korcurve run SCRIPT"}) {
            EXPECT_TRUE(contains(result.out, form)) << flag << ": " << form;
        }
    }
}

// Faults in the data give status 1, not 2, and the message is compared to its last newline, so no
// usage line may follow it.
TEST_F(CommandTest, FaultyCsvFilesAreReportedWithFileAndLine) {
    write("text.csv", "x,y\n0,1\n1,two\n");
    write("ragged.csv", "0,1\n1,2\n2,3,4\n");
    write("quote.csv", "\"x,y\n0,1\n");
    struct Case {
        std::string file;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"text.csv", "korcurve: text.csv:3: column 2 (y) is not a number: \"two\"; the columns the fit uses (x, y, weight) must hold numbers, the others may hold text\n"},
        {"ragged.csv", "korcurve: ragged.csv:3: 3 fields, expected 2\n"},
        {"quote.csv", "korcurve: quote.csv:1: column 1: a quoted field is not closed properly\n"},
        {"absent.csv", "korcurve: cannot read absent.csv: No such file or directory\n"},
    };
    for (const auto& c : cases) {
        auto result = run({"spline", c.file});
        EXPECT_EQ(result.status, 1) << c.file;
        EXPECT_EQ(result.err, c.message);
        EXPECT_EQ(result.out, "");
    }
    // An output file that cannot be written.
    auto result = run({"spline", example("noisy.csv"), "--out", path("no/such/folder/f.csv")});
    EXPECT_EQ(result.status, 1);
    // Only the beginning is checked, which leaves the path and the system's reason free.
    EXPECT_TRUE(contains(result.err, "korcurve: cannot write ")) << result.err;
}

TEST_F(CommandTest, HeadersQuotesAndBlankLinesInCsv) {
    // A quoted header with a comma, blank lines, blanks around fields, CRLF line ends.
    write("data.csv", "\"x, time\",\"y\"\r\n\r\n 0 , 0\r\n1,2\r\n\r\n2, 4\r\n");
    // The points (0,0), (1,2), (2,4) lie on a straight line and three grid points over 0 to 2 fall
    // on the knots, so the output can be compared as exact text.
    auto result = run({"spline", "data.csv", "--nout", "3"});
    ASSERT_EQ(result.status, 0) << result.err;
    // The name with the comma has to be quoted again on output, while y loses the quotes it had in
    // the file.
    EXPECT_EQ(result.out, "\"x, time\",y\n0,0\n1,2\n2,4\n") << "the header's names are kept";
    // A first line of numbers is data, not a header.
    write("plain.csv", "0,0\n1,2\n2,4\n");
    auto plain = run({"spline", "plain.csv", "--nout", "3"});
    // Without a header the columns get the names x and y.
    EXPECT_EQ(plain.out, "x,y\n0,0\n1,2\n2,4\n");
    // In a one-column file a blank line inside the data is a missing value; blank
    // lines at the end are not rows.
    write("cubic.csv", "0,1,2,3,4\n1,0,0,0,0\n");
    write("grid.csv", "0\n1\n\n\n");
    auto trailing = run({"splinev", "cubic.csv", "--grid", "grid.csv"});
    EXPECT_EQ(trailing.status, 0) << trailing.err;
    // The coefficient row 0,1,2,3,4 is the knot 0 and the cubic 1 + 2s + 3s^2 + 4s^3. At s = 1
    // that is 1 + 2 + 3 + 4 = 10, so the last knot takes its value from the piece before it, not
    // from the zeros of its own row.
    EXPECT_EQ(trailing.out, "x,y\n0,1\n1,10\n");
    write("grid.csv", "0\n\n1\n");
    auto inside = run({"splinev", "cubic.csv", "--grid", "grid.csv"});
    // Status 1, because the command line is in order and the fault is in the grid's values.
    EXPECT_EQ(inside.status, 1);
    EXPECT_TRUE(contains(inside.err, "The second argument contains missing values")) << inside.err;
}

// Three ways to the module are tried with the same small evaluation; a path that does not exist
// shows which setting was followed.
TEST_F(CommandTest, TheModuleIsFoundByOptionEnvironmentOrBesideTheProgram) {
    const std::vector<std::string> args = {"splinev", "c.csv", "--nout", "2"};
    // The piece from 0 to 1 is the constant 1, so the two points asked for are 0,1 and 1,1.
    write("c.csv", "0,1,0,0,0\n1,1,0,0,0\n");
    const std::string expected = "x,y\n0,1\n1,1\n";
    // env -u removes the variable for this run, so a setting in the tester's own shell cannot hide
    // a failure to find the module beside the program.
    auto beside = run(args, "env -u KORCURVE_MODULE");
    EXPECT_EQ(beside.status, 0) << beside.err;
    EXPECT_EQ(beside.out, expected);
    // The variable points nowhere, so success proves that the option overrides it. The option also
    // stands before the subcommand here, and after it in the next run.
    auto by_option = run({"--module", KORCURVE_MODULE_PATH, "splinev", "c.csv", "--nout", "2"},
                         "env KORCURVE_MODULE=/nonexistent/korcurve.so");
    EXPECT_EQ(by_option.status, 0) << by_option.err;
    EXPECT_EQ(by_option.out, expected);
    auto wrong = run({"splinev", "c.csv", "--module=/nonexistent/korcurve.so"});
    EXPECT_EQ(wrong.status, 1);
    EXPECT_TRUE(contains(wrong.err, "korcurve: cannot load the korcurve module: cannot load /nonexistent/korcurve.so"))
        << wrong.err;
    // A bad path in the variable is an error; the command does not fall back to the module beside
    // the program, which the first run found.
    auto from_environment = run(args, "env KORCURVE_MODULE=/nonexistent/korcurve.so");
    EXPECT_EQ(from_environment.status, 1);
    EXPECT_TRUE(contains(from_environment.err, "/nonexistent/korcurve.so")) << from_environment.err;
}

}  // namespace
