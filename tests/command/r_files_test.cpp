// Files as R writes them (write.csv, write.csv2, a tab file, a pipe): the fit reads the
// columns it uses, leaves out rows with a missing value, skips row names and finds the
// separator.  Each fit is checked against the dense spline of the tests' oracle on the
// rows picked out by hand; every refusal names the place and writes no file.
#include <cmath>
#include <string>
#include <vector>

#include "command_support.h"
#include "cubic_spline_oracle.h"

namespace {

using cmdtest::column;
using cmdtest::CommandTest;
using cmdtest::contains;
using cmdtest::parse_csv;

// The values of SPLINEC's coefficient table at its knots against the oracle's smoothing
// spline through (x, y) with unit weights.
void expect_smoothing_fit(const std::string& coeff_text, const std::vector<double>& x, const std::vector<double>& y,
                          double smooth) {
    const splinetest::Pieces want =
        splinetest::dense_spline(x, y, std::vector<double>(x.size(), 1.0), smooth, splinetest::Ends::natural);
    auto coeff = parse_csv(coeff_text);
    ASSERT_EQ(coeff.rows.size(), x.size());
    const std::vector<double> knot = column(coeff, 0), value = column(coeff, 1);
    for (size_t k = 0; k < x.size(); ++k) {
        EXPECT_EQ(knot[k], x[k]) << "knot " << k;
        EXPECT_NEAR(value[k], want.value_at_knot(static_cast<int32_t>(k)), 1e-10) << "knot " << k;
    }
}

// The rows every file below holds, in x order: (x, y).
const std::vector<double> kX = {1.5, 2, 3.25, 4, 5.5, 6};
const std::vector<double> kY = {2.25, 1, 3.5, 2.75, 4, 3.5};

TEST_F(CommandTest, RowNamesTextColumnsAndMissingRowsAreReadAsRWritesThem) {
    // write.csv of a data frame with a factor and NA rows, out of x order.
    write("frame.csv",
          "\"\",\"name\",\"speed\",\"dist\",\"kind\"\n"
          "\"Mazda RX4\",\"a\",4,2.75,\"x\"\n\"b\",\"b\",NA,7,\"y\"\n\"c\",\"c\",1.5,2.25,\"x\"\n"
          "\"d\",\"d\",6,3.5,\"z\"\n\"e\",\"e\",3.25,3.5,\"x\"\n\"f\",\"f\",5,NA,\"y\"\n\"g\",\"g\",2,1,\"x\"\n"
          "\"h\",\"h\",5.5,4,\"x\"\n\"i\",\"i\",NA,NA,\"x\"\n");
    auto fit = run({"splinec", "frame.csv", "--x", "speed", "--y", "dist", "--smooth", "0.4", "--coeff", "c.csv"});
    ASSERT_EQ(fit.status, 0) << fit.err;
    expect_smoothing_fit(read("c.csv"), kX, kY, 0.4);
    EXPECT_TRUE(contains(fit.err, "korcurve: note: the first column of frame.csv has no name, as R's write.csv "
                                  "writes row names; it is read as row names, not data\n"))
        << fit.err;
    EXPECT_TRUE(contains(fit.err, "korcurve: note: left out 3 rows of frame.csv with a missing value: 2 in column 3 "
                                  "(speed), 1 in column 4 (dist) (--na fail refuses them instead)\n"))
        << fit.err;
    // --na fail refuses the first missing value, by line and column.
    auto strict = run({"spline", "frame.csv", "--x", "speed", "--y", "dist", "--na", "fail", "--out", "f.csv"});
    EXPECT_EQ(strict.status, 1);
    EXPECT_TRUE(contains(strict.err, "frame.csv:3: column 3 (speed), the fit's x, is missing")) << strict.err;
    EXPECT_FALSE(exists("f.csv"));
    struct Refusal {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    const std::vector<Refusal> refusals = {
        {{"--x", "kind", "--y", "dist"}, 1,
         "korcurve: frame.csv:2: column 5 (kind) is not a number: \"x\"; the columns the fit uses (x, y, weight) "
         "must hold numbers, the others may hold text\n"},
        {{"--x", "1", "--y", "dist"}, 2,
         "korcurve: column 1 of frame.csv holds row names (its header is empty), not data; choose --x, --y and --w "
         "from the columns after it\n"},
        {{"--x", "speed", "--y", "dist", "--na", "drop"}, 2,
         "korcurve: option --na drop: give omit (leave out the rows with a missing value in a used column) or fail "
         "(refuse them)\n"},
        {{"--x", "speed", "--y", "dist", "--sep", "|"}, 2,
         "korcurve: option --sep |: give , (comma), ; (semicolon, with decimal commas) or tab\n"},
    };
    for (const auto& r : refusals) {
        std::vector<std::string> args = {"spline", "frame.csv", "--out", "f.csv"};
        args.insert(args.end(), r.args.begin(), r.args.end());
        auto result = run(args);
        EXPECT_EQ(result.status, r.status) << r.message;
        EXPECT_TRUE(contains(result.err, r.message)) << result.err;
        EXPECT_FALSE(exists("f.csv"));
    }
}

TEST_F(CommandTest, TheDefaultColumnsSkipRowNames) {
    // cars as write.csv writes it: without --x/--y, x = speed and y = dist.
    write("cars.csv", "\"\",\"speed\",\"dist\"\n\"1\",4,2.75\n\"2\",1.5,2.25\n\"3\",6,3.5\n\"4\",3.25,3.5\n"
                      "\"5\",2,1\n\"6\",5.5,4\n");
    auto fit = run({"splinec", "cars.csv", "--smooth", "0.4", "--coeff", "c.csv", "--nout", "3"});
    ASSERT_EQ(fit.status, 0) << fit.err;
    EXPECT_EQ(parse_csv(fit.out).header, (std::vector<std::string>{"speed", "dist"}));
    expect_smoothing_fit(read("c.csv"), kX, kY, 0.4);
}

// tpspline and tpsplnev read R's row names as row names in every form: one table, the
// design and response files, character names; the fits equal those of the files without
// them.  Before, the two-file form fitted the row number as a third variable (exit 0).
TEST_F(CommandTest, ThinPlateFilesSkipRowNames) {
    std::string plain_x = "x1,x2\n", plain_y = "y\n", named_x = "\"\",\"x1\",\"x2\"\n", named_y = "\"\",\"y\"\n";
    std::string table = "\"\",\"x1\",\"x2\",\"y\"\n";
    for (int i = 0; i < 12; ++i) {
        const std::string x1 = std::to_string((i * 7 % 12) / 11.0), x2 = std::to_string((i * 5 % 12) / 13.0);
        const std::string y = std::to_string(std::sin(3.0 * i) + 0.1 * i);
        const std::string name = "\"car " + std::to_string(i) + "\"";
        plain_x += x1 + "," + x2 + "\n";
        plain_y += y + "\n";
        named_x += name + "," + x1 + "," + x2 + "\n";
        named_y += name + "," + y + "\n";
        table += name + "," + x1 + "," + x2 + "," + y + "\n";
    }
    write("x.csv", plain_x);
    write("y.csv", plain_y);
    write("named_x.csv", named_x);
    write("named_y.csv", named_y);
    write("table.csv", table);
    write("new.csv", "x1,x2\n0.3,0.4\n0.7,0.1\n");
    auto plain = run({"tpspline", "x.csv", "y.csv", "--lambda", "-2", "--fitted", "want.csv", "--coef", "coef.csv"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    const std::vector<std::vector<std::string>> forms = {
        {"named_x.csv", "named_y.csv"}, {"named_x.csv", "y.csv"}, {"table.csv", "--x", "x1,x2", "--y", "y"}};
    const std::string note = "korcurve: note: the first column of named_x.csv has no name, as R's write.csv writes "
                             "row names; it is read as row names, not data\n";
    for (const auto& form : forms) {
        SCOPED_TRACE(form[0] + " " + form[1]);
        std::vector<std::string> args = {"tpspline"};
        args.insert(args.end(), form.begin(), form.end());
        args.insert(args.end(), {"--lambda", "-2", "--fitted", "got.csv"});
        auto fit = run(args);
        ASSERT_EQ(fit.status, 0) << fit.err;
        EXPECT_EQ(read("got.csv"), read("want.csv"));
        EXPECT_TRUE(contains(fit.err, "has no name, as R's write.csv writes row names")) << fit.err;
    }
    auto values = run({"tpsplnev", "new.csv", "named_x.csv", "coef.csv"});
    ASSERT_EQ(values.status, 0) << values.err;
    EXPECT_TRUE(contains(values.err, note)) << values.err;
    EXPECT_EQ(values.out, run({"tpsplnev", "new.csv", "x.csv", "coef.csv"}).out);
    // Messages count the file's columns, row names included.
    write("text_x.csv", "\"\",\"x1\",\"x2\"\n\"a\",0.1,0.2\n\"b\",0.3,high\n\"c\",0.5,0.1\n");
    auto text = run({"tpspline", "text_x.csv", "y.csv", "--fitted", "f.csv"});
    EXPECT_EQ(text.status, 1);
    EXPECT_TRUE(contains(text.err, "text_x.csv:3: column 3 (x2) is not a number: \"high\"")) << text.err;
    // Choosing the row names by number is refused, as spline refuses it.
    auto chosen = run({"tpspline", "table.csv", "--x", "1,2", "--y", "y", "--fitted", "f.csv"});
    EXPECT_EQ(chosen.status, 2);
    EXPECT_TRUE(contains(chosen.err, "korcurve: column 1 of table.csv holds row names (its header is empty), not "
                                     "data; choose --x and --y from the columns after it"))
        << chosen.err;
    EXPECT_FALSE(exists("f.csv"));
}

TEST_F(CommandTest, SeparatorsDecimalCommasAndStandardInput) {
    const std::string rows[] = {"4", "2.75", "1.5", "2.25", "6", "3.5", "3.25", "3.5", "2", "1", "5.5", "4"};
    auto table = [&](const std::string& separator, bool decimal_comma) {
        std::string text = "\"\"" + separator + "\"x\"" + separator + "\"y\"\n";
        for (int i = 0; i < 6; ++i) {
            std::string x = rows[2 * i], y = rows[2 * i + 1];
            if (decimal_comma) {
                for (auto* field : {&x, &y}) {
                    const size_t dot = field->find('.');
                    if (dot != std::string::npos) (*field)[dot] = ',';
                }
            }
            text += "\"" + std::to_string(i + 1) + "\"" + separator + x + separator + y + "\n";
        }
        return text;
    };
    write("comma.csv", table(",", false));
    write("semicolon.csv", table(";", true));  // write.csv2
    write("tab.tsv", table("\t", false));
    for (const std::vector<std::string>& source :
         {std::vector<std::string>{"comma.csv"}, {"semicolon.csv"}, {"tab.tsv"}, {"semicolon.csv", "--sep", ";"},
          {"tab.tsv", "--sep", "tab"}}) {
        SCOPED_TRACE(source[0]);
        std::vector<std::string> args = {"splinec", source[0], "--smooth", "0.4", "--coeff", "c.csv"};
        args.insert(args.end(), source.begin() + 1, source.end());
        auto fit = run(args);
        ASSERT_EQ(fit.status, 0) << fit.err;
        expect_smoothing_fit(read("c.csv"), kX, kY, 0.4);
    }
    // "-" reads standard input.
    auto piped = run({"splinec", "-", "--smooth", "0.4", "--coeff", "c.csv"}, "", table(";", true));
    ASSERT_EQ(piped.status, 0) << piped.err;
    expect_smoothing_fit(read("c.csv"), kX, kY, 0.4);
    EXPECT_TRUE(contains(piped.err, "the first column of standard input has no name")) << piped.err;
    // A fault on standard input is placed there.
    auto bad = run({"spline", "-", "--out", "f.csv"}, "", "x,y\n1,2\n2,zwei\n");
    EXPECT_EQ(bad.status, 1);
    EXPECT_TRUE(contains(bad.err, "korcurve: standard input:3: column 2 (y) is not a number: \"zwei\"")) << bad.err;
    EXPECT_FALSE(exists("f.csv"));
}

TEST_F(CommandTest, FilesThatCannotBeReadOrWrittenGiveTheSystemsReason) {
    write("data.csv", "x,y\n0,0\n1,1\n2,0\n3,1\n");
    auto absent = run({"spline", "absent.csv", "--out", "f.csv"});
    EXPECT_EQ(absent.status, 1);
    EXPECT_EQ(absent.err, "korcurve: cannot read absent.csv: No such file or directory\n");
    auto unwritable = run({"spline", "data.csv", "--out", "no/such/folder/f.csv", "--plot", "p.svg"});
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_TRUE(contains(unwritable.err, "korcurve: cannot write no/such/folder/f.csv: No such file or directory"))
        << unwritable.err;
    EXPECT_FALSE(exists("p.svg"));
}

}  // namespace
