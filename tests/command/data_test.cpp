// Data the way users have it: header names, column choice, quoted fields, missing
// values, line ends; the words of --type; fitted values at the data; errors that name
// the option or the file, line and column; hostile inputs; outputs that appear whole
// or not at all.
#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>

#include "command_support.h"

namespace {

using cmdtest::CommandTest;
using cmdtest::column;
using cmdtest::contains;
using cmdtest::parse_csv;

// Five noisy points of a smooth curve, with an id column first and a weight last.
const char kTable[] =
    "id,day,temp,w\n"
    "1,0,5.1,1\n"
    "2,1,6.3,2\n"
    "3,2,4.2,1\n"
    "4,3,7.4,0.5\n"
    "5,4,6.6,1\n"
    "6,5,8.1,1\n";

TEST_F(CommandTest, ColumnsAreChosenByNameOrNumberAndNamesAreKept) {
    write("table.csv", kTable);
    write("plain.csv", "0,5.1,1\n1,6.3,2\n2,4.2,1\n3,7.4,0.5\n4,6.6,1\n5,8.1,1\n");
    auto reference = run({"spline", "plain.csv", "--smooth", "0.5", "--nout", "7"});
    ASSERT_EQ(reference.status, 0) << reference.err;
    const auto want = parse_csv(reference.out).rows;
    for (const auto& choice : std::vector<std::vector<std::string>>{
             {"--x", "day", "--y", "temp", "--w", "w"},
             {"--x", "2", "--y", "3", "--w", "4"},
             {"--x=DAY", "--y", "Temp", "--w=4"}}) {
        std::vector<std::string> args = {"spline", "table.csv", "--smooth", "0.5", "--nout", "7"};
        args.insert(args.end(), choice.begin(), choice.end());
        auto result = run(args);
        ASSERT_EQ(result.status, 0) << result.err;
        auto curve = parse_csv(result.out);
        EXPECT_EQ(curve.header, (std::vector<std::string>{"day", "temp"})) << choice[1];
        EXPECT_EQ(curve.rows, want) << choice[1];
        EXPECT_FALSE(contains(result.err, "note:")) << "no note when the columns are chosen: " << result.err;
    }
    // A name holding a comma is one name, not a list.
    write("comma.csv", "\"day, local\",temp\n0,5.1\n1,6.3\n2,4.2\n3,7.4\n4,6.6\n5,8.1\n");
    auto comma = run({"spline", "comma.csv", "--x", "day, local", "--y", "temp", "--smooth", "0.5", "--nout", "7"});
    ASSERT_EQ(comma.status, 0) << comma.err;
    EXPECT_EQ(comma.out.substr(0, comma.out.find('\n')), "\"day, local\",temp");
    // Without a choice, a table with a header and three or more columns is read as
    // x, y, weight from its first three columns, and a note says so.
    auto guessed = run({"spline", "table.csv", "--nout", "3"});
    ASSERT_EQ(guessed.status, 0) << guessed.err;
    EXPECT_EQ(guessed.err,
              "korcurve: note: table.csv has 4 columns; taking x = id, y = day, weight = temp (choose others "
              "with --x, --y, --w)\n");
    EXPECT_EQ(parse_csv(guessed.out).header, (std::vector<std::string>{"id", "day"}));
    // So is one without a header and with more columns than a fit takes: the curve of its
    // first three.
    write("wide_plain.csv", "0,5.1,1,9\n1,6.3,2,9\n2,4.2,1,9\n3,7.4,0.5,9\n4,6.6,1,9\n5,8.1,1,9\n");
    auto wide = run({"spline", "wide_plain.csv", "--smooth", "0.5", "--nout", "7"});
    ASSERT_EQ(wide.status, 0) << wide.err;
    EXPECT_EQ(wide.err.substr(0, wide.err.find('\n') + 1),
              "korcurve: note: wide_plain.csv has 4 columns; taking x = column 1, y = column 2, weight = column 3 "
              "(choose others with --x, --y, --w)\n");
    EXPECT_EQ(wide.out, reference.out);
    // A column that is not there: the option, the file and its columns.
    struct Refusal {
        std::vector<std::string> args;
        std::string message;
    };
    const std::vector<Refusal> refusals = {
        {{"--x", "dya", "--y", "temp"},
         "korcurve: option --x dya: table.csv has no column \"dya\"; its columns are 1 (id), 2 (day), 3 (temp), 4 (w)"},
        {{"--x", "2", "--y", "9"},
         "korcurve: option --y 9: table.csv has no column 9; its columns are 1 (id), 2 (day), 3 (temp), 4 (w)"},
        {{"--x", "day"}, "korcurve: option --y is needed with --x"},
        {{"--w", "w"}, "korcurve: option --w needs --x and --y as well"},
    };
    for (const auto& refusal : refusals) {
        std::vector<std::string> args = {"spline", "table.csv"};
        args.insert(args.end(), refusal.args.begin(), refusal.args.end());
        auto result = run(args);
        EXPECT_EQ(result.status, 2) << refusal.message;
        EXPECT_EQ(result.err.substr(0, result.err.find('\n')), refusal.message);
        EXPECT_EQ(result.out, "");
    }
}

TEST_F(CommandTest, ThinPlateFitReadsDesignAndResponseFromOneTable) {
    // The single-table form gives the same bits as the two files.
    std::string table = "lon,lat,temp\n", x = "lon,lat\n", y = "temp\n", labelled = "site,lon,lat,temp\n";
    std::mt19937 random(7);
    std::uniform_real_distribution<double> uniform(0, 1);
    for (int i = 0; i < 25; ++i) {
        double a = uniform(random), b = uniform(random);
        char line[200];
        std::snprintf(line, sizeof line, "%.6f,%.6f", a, b);
        double t = std::sin(3 * a) + b * b + 0.05 * uniform(random);
        char value[40];
        std::snprintf(value, sizeof value, "%.6f", t);
        table += std::string(line) + "," + value + "\n";
        labelled += std::string(i % 2 ? "north" : "south") + "," + line + "," + value + "\n";
        x += std::string(line) + "\n";
        y += std::string(value) + "\n";
    }
    write("data.csv", table);
    write("x.csv", x);
    write("y.csv", y);
    auto two = run({"tpspline", "x.csv", "y.csv", "--coef", "c2.csv"});
    auto one = run({"tpspline", "data.csv", "--x", "lon,lat", "--y", "temp", "--coef", "c1.csv"});
    ASSERT_EQ(two.status, 0) << two.err;
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(one.out, two.out);
    EXPECT_EQ(read("c1.csv"), read("c2.csv"));
    auto by_number = run({"tpspline", "data.csv", "--x", "1,2", "--y", "3"});
    EXPECT_EQ(by_number.out, two.out);
    // A column the fit does not use may hold text; one it uses may not.
    write("labelled.csv", labelled);
    auto labels = run({"tpspline", "labelled.csv", "--x", "lon,lat", "--y", "temp", "--coef", "c3.csv"});
    ASSERT_EQ(labels.status, 0) << labels.err;
    EXPECT_EQ(read("c3.csv"), read("c2.csv"));
    auto text_used = run({"tpspline", "labelled.csv", "--x", "site,lat", "--y", "temp"});
    EXPECT_EQ(text_used.status, 1);
    EXPECT_TRUE(contains(text_used.err, "labelled.csv:2: column 1 (site) is not a number: \"south\"")) << text_used.err;
    // New points keep their coordinates beside the values.
    write("new.csv", "lon,lat\n0.5,0.5\n0.25,0.75\n");
    auto values = run({"tpsplnev", "new.csv", "x.csv", "c1.csv"});
    ASSERT_EQ(values.status, 0) << values.err;
    auto points = parse_csv(values.out);
    EXPECT_EQ(points.header, (std::vector<std::string>{"lon", "lat", "value"}));
    ASSERT_EQ(points.rows.size(), 2u);
    EXPECT_EQ(points.rows[1][0], "0.25");
    EXPECT_EQ(points.rows[1][1], "0.75");
    // Columns named as the design's are taken by name, in whatever order they stand.
    write("swapped.csv", "note,lat,lon\na,0.5,0.5\nb,0.75,0.25\n");
    auto swapped = run({"tpsplnev", "swapped.csv", "x.csv", "c1.csv"});
    ASSERT_EQ(swapped.status, 0) << swapped.err;
    EXPECT_EQ(swapped.out, values.out);
    auto alone = run({"tpspline", "data.csv", "--x", "lon,lat"});
    EXPECT_EQ(alone.status, 2);
}

TEST_F(CommandTest, QuotedFieldsMissingWordsAndLineEndsReadAlike) {
    // The same table written in many ways reads as the same matrix.
    const std::string plain = "x,y,w\n0,1,1\n1,2,0\n2,0,1\n3,1,1\n4,3,1\n";
    const std::vector<std::pair<std::string, std::string>> variants = {
        {"lf", plain},
        {"crlf", "x,y,w\r\n0,1,1\r\n1,2,0\r\n2,0,1\r\n3,1,1\r\n4,3,1\r\n"},
        {"cr", "x,y,w\r0,1,1\r1,2,0\r2,0,1\r3,1,1\r4,3,1\r"},
        {"quoted", "\"x\",\"y\",\"w\"\n\"0\",1,\"1\"\n1,\"2\",0\n2,0,1\n3,1,1\n4,3,1"},
        {"na", "x,y,w\n0,1,1\n1,2,NA\n2,0,1\n3,1,1\n4,3,1\n"},
        {"na-lower", "x,y,w\n0,1,1\n1,2,na\n2,0,1\n3,1,1\n4,3,1\n"},
        {"empty", "x,y,w\n0,1,1\n1,2,\n2,0,1\n3,1,1\n4,3,1\n"},
        {"dot", "x,y,w\n0,1,1\n1,2,.\n2,0,1\n3,1,1\n4,3,1\n"},
        {"bom", "\xEF\xBB\xBFx,y,w\n0,1,1\n1,2,0\n2,0,1\n3,1,1\n4,3,1\n"},
    };
    std::string want;
    for (const auto& [name, text] : variants) {
        SCOPED_TRACE(name);
        write(name + ".csv", text);
        auto result = run({"spline", name + ".csv", "--x", "x", "--y", "y", "--w", "w", "--smooth", "0.2", "--nout", "9"});
        ASSERT_EQ(result.status, 0) << result.err;
        if (want.empty()) want = result.out;
        EXPECT_EQ(result.out, want);
    }
    // RFC 4180 quoting in a header: a comma, a doubled quote and a line break inside
    // quotes; the names come back quoted the same way.
    write("names.csv", "\"time, s\",\"say \"\"hi\"\"\",\"two\nlines\"\n0,0,1\n1,1,1\n2,4,1\n");
    auto named = run({"spline", "names.csv", "--x", "1", "--y", "2", "--nout", "3"});
    ASSERT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(named.out, "\"time, s\",\"say \"\"hi\"\"\"\n0,0\n1,1\n2,4\n");
    // A line break inside quotes counts in the line numbers of later faults.
    write("later.csv", "\"a\nb\",y\n0,1\n1,x\n");
    auto later = run({"spline", "later.csv"});
    EXPECT_EQ(later.status, 1);
    EXPECT_EQ(later.err, "korcurve: later.csv:4: column 2 (y) is not a number: \"x\"; the columns the fit uses (x, y, weight) must hold numbers, the others may hold text\n");
}

TEST_F(CommandTest, NumbersRoundTripBitForBitInShortestForm) {
    // Random doubles over the whole range, subnormals, signed zero and the extremes:
    // read and written again by a script, every value comes back with the same bits.
    std::mt19937_64 random(20261216);
    std::vector<double> values = {0.0, -0.0, 0.1, 1.0 / 3, 5e-324, -2.2250738585072014e-308, 1.7976931348623157e308,
                                  -1e300, 123456789012345678.0, 3.642};
    while (values.size() < 400) {
        uint64_t bits = random();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        if (std::isfinite(value)) values.push_back(value);
    }
    std::string text = "v\n";
    for (double value : values) {
        char buffer[40];
        std::snprintf(buffer, sizeof buffer, "%.17g", value);
        text += std::string(buffer) + "\n";
    }
    write("in.csv", text);
    write("copy.kor", "v = read(\"in.csv\");\nwrite(v, \"out.csv\", {\"v\"});\n");
    auto result = run({"run", "copy.kor"});
    ASSERT_EQ(result.status, 0) << result.err;
    auto copy = parse_csv(read("out.csv"));
    ASSERT_EQ(copy.rows.size(), values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        const std::string& field = copy.rows[i][0];
        double back = std::strtod(field.c_str(), nullptr);
        EXPECT_EQ(std::memcmp(&back, &values[i], sizeof back), 0) << field;
        // The shortest form: no more digits than needed.
        char shorter[40];
        bool found_shorter = false;
        for (int digits = 1; digits < 17 && !found_shorter; ++digits) {
            std::snprintf(shorter, sizeof shorter, "%.*g", digits, values[i]);
            double again = std::strtod(shorter, nullptr);
            if (std::memcmp(&again, &values[i], sizeof again) == 0) {
                // Significant digits: from the first nonzero digit to the last.
                std::string digits_only;
                for (char c : field.substr(0, field.find('e'))) {
                    if (c >= '0' && c <= '9') digits_only += c;
                }
                size_t first = digits_only.find_first_not_of('0');
                size_t significant =
                    first == std::string::npos ? 1 : digits_only.find_last_not_of('0') - first + 1;
                EXPECT_LE(significant, static_cast<size_t>(digits) + 1) << field << " vs " << shorter;
                found_shorter = true;
            }
        }
    }
    EXPECT_EQ(copy.rows[2][0], "0.1");
    EXPECT_EQ(copy.rows[9][0], "3.642");
}

TEST_F(CommandTest, FittedValuesAtTheDataMatchTheRoutinesOwnEvaluation) {
    // Rows out of order, with --sort: the table comes back in input order, and each
    // fitted value is what SPLINEV gives from SPLINEC's coefficients of the sorted fit.
    write("data.csv", "when,level,w\n3,1.5,1\n0,0.2,1\n4,2.0,2\n1,0.9,1\n2,0.4,0.5\n5,1.1,1\n");
    write("sorted.csv", "when,level,w\n0,0.2,1\n1,0.9,1\n2,0.4,0.5\n3,1.5,1\n4,2.0,2\n5,1.1,1\n");
    for (const std::string routine : {"spline", "splinec"}) {
        SCOPED_TRACE(routine);
        auto at = run({routine, "data.csv", "--x", "when", "--y", "level", "--w", "w", "--smooth", "0.3", "--sort",
                       "--at-data"});
        ASSERT_EQ(at.status, 0) << at.err;
        auto fit = run({"splinec", "sorted.csv", "--x", "when", "--y", "level", "--w", "w", "--smooth", "0.3",
                        "--coeff", "coeff.csv"});
        ASSERT_EQ(fit.status, 0) << fit.err;
        write("grid.csv", "0\n1\n2\n3\n4\n5\n");
        auto direct = run({"splinev", "coeff.csv", "--grid", "grid.csv"});
        ASSERT_EQ(direct.status, 0) << direct.err;
        auto table = parse_csv(at.out);
        auto values = parse_csv(direct.out);
        EXPECT_EQ(table.header, (std::vector<std::string>{"when", "level", "fitted", "residual"}));
        ASSERT_EQ(table.rows.size(), 6u);
        const int input_x[] = {3, 0, 4, 1, 2, 5};
        for (size_t i = 0; i < 6; ++i) {
            EXPECT_EQ(table.rows[i][0], std::to_string(input_x[i]));
            EXPECT_EQ(table.rows[i][2], values.rows[input_x[i]][1]) << "row " << i;
        }
    }
    // Without --sort the rows are sorted all the same: y as a function of x.
    auto loose = run({"splinec", "data.csv", "--x", "when", "--y", "level", "--w", "w", "--smooth", "0.3",
                      "--coeff", "loose.csv"});
    ASSERT_EQ(loose.status, 0) << loose.err;
    EXPECT_EQ(read("loose.csv"), read("coeff.csv"));
    EXPECT_EQ(run({"spline", "data.csv", "--sort", "--type", "parametric"}).status, 2);
}

// A row whose weight is missing or negative is left out of the fit (SPLINE counts it as
// 0) with a note; a weight of 0 leaves it out silently.  Either way the curve is the
// one of the rows without it.
TEST_F(CommandTest, WeightlessRowsAreLeftOutAndMissingOrNegativeOnesNoted) {
    write("kept.csv", "x,y,w\n1,1,1\n4,5,2\n5,1,1\n6,2,1\n");
    struct Case {
        const char* name;
        const char* extra_rows;
        const char* note;  // "" for none
    };
    const std::vector<Case> cases = {
        {"zero", "2,3,0\n3,2,0\n", ""},
        {"missing", "2,3,NA\n", "left out of the fit 1 row of weights.csv for its weight in column 3 (w): 1 missing\n"},
        {"both", "2,3,-1\n3,2,.\n7,0,-0.5\n",
         "left out of the fit 3 rows of weights.csv for their weight in column 3 (w): 1 missing, 2 negative "
         "(counted as 0)\n"},
    };
    for (const char* smooth : {"0", "0.5"}) {
        const auto kept = run({"spline", "kept.csv", "--smooth", smooth, "--out", "kept_out.csv"});
        ASSERT_EQ(kept.status, 0) << kept.err;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " smooth " + smooth);
            write("weights.csv", std::string("x,y,w\n1,1,1\n") + c.extra_rows + "4,5,2\n5,1,1\n6,2,1\n");
            const auto result = run({"spline", "weights.csv", "--smooth", smooth, "--out", "out.csv"});
            ASSERT_EQ(result.status, 0) << result.err;
            if (*c.note == '\0') {
                EXPECT_FALSE(contains(result.err, "left out")) << result.err;
            } else {
                EXPECT_TRUE(contains(result.err, std::string("korcurve: note: ") + c.note)) << result.err;
            }
            // The grid runs over the rows of positive weight: the same curve.
            EXPECT_EQ(read("out.csv"), read("kept_out.csv"));
        }
    }
}

TEST_F(CommandTest, TypeWordsAreCheckedByTheCommand) {
    write("wave.csv", "x,y\n0,0\n1,0.8\n2,0.9\n3,0.1\n4,-0.7\n5,-1\n6,0\n");
    write("loop.csv", "x,y\n1,0\n0,1\n-1,0\n0,-1\n1,0\n");
    auto fit = [&](const std::string& file, const std::string& type) {
        std::vector<std::string> args = {"spline", file, "--nout", "13"};
        if (!type.empty()) {
            args.push_back("--type");
            args.push_back(type);
        }
        return run(args);
    };
    const std::string natural = fit("wave.csv", "").out;
    const std::string periodic = fit("wave.csv", "periodic").out;
    const std::string closed = fit("loop.csv", "periodic,parametric").out;
    const std::string open_curve = fit("loop.csv", "natural,parametric").out;
    ASSERT_NE(natural, periodic);
    ASSERT_NE(closed, open_curve);
    struct Case {
        std::string file, type, want;
    };
    const std::vector<Case> cases = {
        {"wave.csv", "natural", natural},          {"wave.csv", "zero", natural},
        {"wave.csv", "NATURAL,ordinary", natural}, {"wave.csv", "zero,function", natural},
        {"wave.csv", "ordinary", natural},         {"wave.csv", "periodic,ordinary", periodic},
        {"wave.csv", "Periodic", periodic},        {"loop.csv", "periodic, parametric", closed},
        {"loop.csv", "parametric", open_curve},
    };
    for (const auto& c : cases) {
        auto result = fit(c.file, c.type);
        EXPECT_EQ(result.status, 0) << c.type << ": " << result.err;
        EXPECT_EQ(result.out, c.want) << c.type;
    }
    // Words the routine would misread ("clamped" holds no keyword; "open" and "slope"
    // would have read as periodic by their letters) are refused with the list.
    for (const std::string word : {"clamped", "open", "slope", "pe", "natural,curve", "zero,ordinary,x"}) {
        auto result = fit("wave.csv", word);
        EXPECT_EQ(result.status, 2) << word;
        EXPECT_TRUE(contains(result.err, "korcurve: option --type " + word + ": ")) << result.err;
        EXPECT_TRUE(contains(result.err, "ENDS is natural (the same as zero")) << result.err;
        EXPECT_EQ(result.out, "");
    }
}

TEST_F(CommandTest, EndDerivativesFixTheSlopesAtTheEnds) {
    write("data.csv", "x,y\n0,0\n1,1\n2,0\n3,2\n4,1\n");
    for (const auto& [d0, d1] : std::vector<std::pair<double, double>>{{0, 0}, {1.5, -2}, {-40, 0.25}}) {
        char option[64];
        std::snprintf(option, sizeof option, "%.17g,%.17g", d0, d1);
        auto result = run({"splinec", "data.csv", "--end-derivatives", option, "--coeff", "c.csv"});
        ASSERT_EQ(result.status, 0) << result.err;
        auto coeff = parse_csv(read("c.csv"));
        // y = a + b*s + c*s^2 + d*s^3 on each piece: b of the first piece is y'(x0);
        // y'(x_last) = b + 2c*h + 3d*h^2 of the last piece.
        ASSERT_GE(coeff.rows.size(), 2u);
        std::vector<double> b = column(coeff, 2), c = column(coeff, 3), d = column(coeff, 4), knot = column(coeff, 0);
        size_t last = coeff.rows.size() - 2;
        double h = knot[last + 1] - knot[last];
        EXPECT_NEAR(b[0], d0, 1e-9 * (1 + std::fabs(d0)));
        EXPECT_NEAR(b[last] + 2 * c[last] * h + 3 * d[last] * h * h, d1, 1e-9 * (1 + std::fabs(d1)));
    }
    const std::vector<std::pair<std::vector<std::string>, std::string>> refusals = {
        {{"--end-derivatives", "1"},
         "korcurve: option --end-derivatives needs two numbers D0,D1 (dy/dx at the first and the last point), "
         "not \"1\""},
        {{"--end-derivatives", "1,2", "--slope", "3,4"},
         "korcurve: options --slope and --end-derivatives cannot both be given"},
        {{"--end-derivatives", "1,2", "--type", "zero,parametric"},
         "korcurve: option --end-derivatives is for ordinary fits; give --slope angles for a parametric one"},
    };
    for (const auto& [options, message] : refusals) {
        std::vector<std::string> args = {"spline", "data.csv"};
        args.insert(args.end(), options.begin(), options.end());
        auto result = run(args);
        EXPECT_EQ(result.status, 2) << message;
        EXPECT_EQ(result.err.substr(0, result.err.find('\n')), message);
        EXPECT_TRUE(contains(result.err, "\nusage: korcurve spline DATA.csv")) << result.err;
        EXPECT_EQ(result.out, "");
    }
}

// The automatic smooth value with given end slopes: an angle within 0.01 degree of
// vertical (after reduction to (-90, 90]) is refused, one just outside is used.
TEST_F(CommandTest, EndSlopesWithinAHundredthOfADegreeOfVerticalAreRefused) {
    struct Case {
        std::string slope;
        bool refused;
        std::string shown;  // the angle as the message shows it
    };
    const std::vector<Case> cases = {
        {"89.9899999,0", false, ""}, {"89.99,0", true, "89.990000"},
        {"0,-89.9899999", false, ""}, {"0,-89.99", true, "-89.990000"},
        {"90.011,0", false, ""},     {"90.01,0", true, "90.010000"},
        {"269.99,0", true, "269.990000"}, {"269.9899999,0", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slope);
        auto result = run({"spline", cmdtest::example("noisy.csv"), "--smooth", "gcv", "--slope", c.slope, "--nout", "3"});
        if (c.refused) {
            EXPECT_EQ(result.status, 1);
            EXPECT_EQ(result.err, "korcurve: cannot choose the smooth value: the end slope angle " + c.shown +
                                      " is vertical (within 0.01 degrees of 90) and gives no finite slope to "
                                      "choose the smooth value with\n");
            EXPECT_EQ(result.out, "");
        } else {
            EXPECT_EQ(result.status, 0) << result.err;
            EXPECT_EQ(result.err.rfind("smoothing: smooth=", 0), 0u) << result.err;
            EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 4) << result.out;
        }
    }
}

TEST_F(CommandTest, RefusalsNameTheOptionOrThePlace) {
    write("data.csv", "day,temp\n0,1\n1,2\n2,NA\n3,1\n");
    write("good.csv", "day,temp\n0,1\n1,2\n2,0\n3,1\n");
    write("coeff.csv", "0,1,0,0,0\n1,1,0,0,0\n2,1,0,0,0\n");
    write("grid.csv", "x\n0.5\n1.5\n1\n");
    write("thin.csv", "a,b\n0,1\n1,\n2,3\n3,4\n");
    struct Case {
        std::vector<std::string> args;
        std::string line;  // a line of standard error
    };
    const std::vector<Case> cases = {
        {{"spline", "good.csv", "--smooth", "-1"},
         "korcurve: option --smooth -1: the smoothing value must be a number 0 or more (0 interpolates; above 0 "
         "smooths, more for larger values); SPLINE return code 11"},
        {{"splinec", "good.csv", "--delta", "0"},
         "korcurve: option --delta 0: the spacing of the output points must be a number above 0, in the unit of x; "
         "SPLINEC return code 11"},
        {{"spline", "good.csv", "--nout", "0.5"},
         "korcurve: option --nout 0.5: the number of output points must be from 1 to 2147483647 (a fraction is cut "
         "off); SPLINE return code 11"},
        {{"spline", "good.csv", "--nout", "3e9"},
         "korcurve: option --nout 3e9: the number of output points must be from 1 to 2147483647 (a fraction is cut "
         "off); SPLINE return code 18"},
        {{"spline", "good.csv", "--slope", "30"},
         "korcurve: option --slope 30: give two angles in degrees, A0,A1: the tangent's direction at the first and "
         "at the last point; SPLINE return code 11"},
        {{"spline", "data.csv", "--na", "fail"},
         "korcurve: data.csv:4: column 2 (temp), the fit's y, is missing; x and y are needed in every row (a missing "
         "weight leaves the row out)"},
        {{"tpspline", "thin.csv", "--x", "a", "--y", "b"},
         "korcurve: thin.csv:3: column 2 (b) is missing; TPSPLINE needs a number in every row"},
        {{"tpspline", "thin.csv", "--x", "a", "--y", "a", "--lambda", "0,."},
         "korcurve: option --lambda 0,.: the values of log10(n*lambda) must be numbers; TPSPLINE return code 101"},
        {{"splinev", "coeff.csv", "--nout", "1"},
         "korcurve: option --nout 1: the number of points must be from 2 to 2147483647; SPLINEV return code 19"},
        {{"splinev", "coeff.csv", "--grid", "grid.csv"},
         "korcurve: option --grid: grid.csv:4: 1 is below the value before it; the grid's points must be numbers in "
         "ascending order; SPLINEV return code 19"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1] + (c.args.size() > 2 ? " " + c.args[2] : ""));
        auto result = run(c.args);
        EXPECT_EQ(result.status, 1);
        EXPECT_TRUE(contains(result.err, c.line + "\n")) << result.err;
        EXPECT_EQ(result.out, "");
    }
}

TEST_F(CommandTest, HelpExplainsEveryOptionAndTheSmoothingCriterion) {
    auto spline = run({"spline", "--help"});
    EXPECT_EQ(spline.status, 0);
    for (const char* part :
         {"sum of w_i * (y_i - f(x_i))^2  +  (S/2) * integral of f''(x)^2 dx", "--x COL, --y COL", "--w COL",
          "--nout N", "Default 200", "--delta D", "natural (the same as zero", "periodic", "ordinary (or function",
          "parametric", "--slope A0,A1", "--end-derivatives D0,D1", "--sort", "--at-data", "--plot FILE.svg",
          "Exit status: 0 success, 1 a data, file or routine error, 2 a command-line error"}) {
        EXPECT_TRUE(contains(spline.out, part)) << part;
    }
    EXPECT_TRUE(contains(run({"help", "splinec"}).out, "--coeff FILE.csv"));
    for (const char* name : {"splinev", "tpspline", "tpsplnev"}) {
        auto result = run({name, "--help"});
        EXPECT_EQ(result.status, 0) << name;
        EXPECT_TRUE(contains(result.out, "usage: korcurve " + std::string(name))) << name;
        EXPECT_TRUE(contains(result.out, "--out") || contains(result.out, "--fitted")) << name;
    }
    EXPECT_TRUE(contains(run({"tpspline", "--help"}).out, "log10(n * lambda)"));
    // Below the usage line, paragraphs are wrapped for a terminal: the widest line is the
    // displayed criterion.
    for (const char* name : {"spline", "splinec", "splinev", "tpspline", "tpsplnev"}) {
        std::istringstream lines(run({name, "--help"}).out);
        std::string line;
        std::getline(lines, line);
        while (std::getline(lines, line)) EXPECT_LE(line.size(), 92u) << name << ": " << line;
    }
    auto version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.substr(0, 9), "korcurve ");
    EXPECT_TRUE(contains(version.out, "release ")) << version.out;
}

TEST_F(CommandTest, HostileInputsGiveAClearErrorAndThePlace) {
    std::filesystem::create_directories(dir_ / "folder");
    write("nul.csv", std::string("x,y\n0,1\n1,\x00", 12) + "2\n");
    write("control.csv", "x,y\n0,1\n1,a\x01" "b\n");
    write("nul.kor", std::string("x = 1;\n\x00", 8));
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const std::vector<Case> cases = {
        {{"spline", "folder"}, "korcurve: cannot read folder: it is a folder, not a file\n"},
        {{"run", "folder"}, "korcurve: cannot read the script folder: it is a folder, not a file\n"},
        {{"spline", "absent.csv"}, "korcurve: cannot read absent.csv: No such file or directory\n"},
        {{"spline", "/dev/zero"}, "korcurve: /dev/zero:1: a NUL byte (\\0): this is not a text file\n"},
        {{"run", "/dev/zero"}, "korcurve: /dev/zero:1:1: a NUL byte (\\0): this is not a text file\n"},
        {{"spline", "nul.csv"}, "korcurve: nul.csv:3: a NUL byte (\\0): this is not a text file\n"},
        {{"spline", "control.csv"},
         "korcurve: control.csv:3: column 2 (y) is not a number: \"a\\x01b\"; the columns the fit uses (x, y, weight) must hold numbers, the others may hold text\n"},
        {{"run", "nul.kor"}, "korcurve: nul.kor:2:1: a NUL byte (\\0): this is not a text file\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        auto result = run(c.args);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.out, "");
    }
    // Selections and joins that would need unbounded memory are refused before it is asked for.
    write("big.kor", "a = 1:3000000;\nb = a[a * 0 + 1, a];\n");
    auto big = run({"run", "big.kor"});
    EXPECT_EQ(big.status, 1);
    EXPECT_TRUE(contains(big.err, "big.kor:2:6: error: the result would hold 9e+12 elements")) << big.err;
    // SPLINE refuses data spanning most of the doubles (code 11), and draws nothing.
    write("wide.csv", "x,y\n-1e308,0\n0,1\n1e308,0\n");
    auto wide = run({"spline", "wide.csv", "--nout", "3", "--plot", "wide.svg"});
    EXPECT_EQ(wide.status, 1);
    EXPECT_EQ(wide.err,
              "Note:The data are too large or too far apart to be fitted in double precision.\n"
              "SPLINE: an argument has the wrong shape or an invalid value.\n"
              "korcurve: SPLINE failed with return code 11\n");
    EXPECT_FALSE(exists("wide.svg"));
}

// The numbers of an SVG's coordinate attributes and path data, in order of appearance.
std::vector<double> svg_coordinates(const std::string& svg, const std::string& attribute) {
    std::vector<double> values;
    const std::string key = " " + attribute + "=\"";
    for (size_t at = svg.find(key); at != std::string::npos; at = svg.find(key, at + 1)) {
        values.push_back(std::strtod(svg.c_str() + at + key.size(), nullptr));
    }
    return values;
}

// A plot of points from -1e308 to 1e308 (a script's, which no fit refuses): every
// coordinate is a finite number on the canvas, the axes' ticks are distinct and
// finite, and 0 sits halfway between -1e308 and 1e308.
TEST_F(CommandTest, PlotsOfDataSpanningTheDoublesHaveFiniteCoordinates) {
    write("wide.kor",
          "points = {-1e308 0, 0 1, 1e308 -1e308, 1e308 1e308};\n"
          "curve = {-1e308 -1e308, 0 0, 1e308 1e308};\n"
          "plot(\"wide.svg\", points, curve, \"wide\");\n");
    auto result = run({"run", "wide.kor"});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string svg = read("wide.svg");
    EXPECT_FALSE(contains(svg, "nan")) << "NaN in the SVG";
    EXPECT_FALSE(contains(svg, "inf")) << "infinity in the SVG";
    for (const char* attribute : {"x", "x1", "x2", "cx"}) {
        for (double v : svg_coordinates(svg, attribute)) {
            EXPECT_TRUE(v >= 0.0 && v <= 600.0) << attribute << " " << v;
        }
    }
    for (const char* attribute : {"y", "y1", "y2", "cy"}) {
        for (double v : svg_coordinates(svg, attribute)) {
            EXPECT_TRUE(v >= 0.0 && v <= 460.0) << attribute << " " << v;
        }
    }
    // Vertical lines: a grid line and a tick mark per tick of x, at distinct places.
    std::vector<double> vertical;
    const std::vector<double> x1 = svg_coordinates(svg, "x1"), x2 = svg_coordinates(svg, "x2");
    ASSERT_EQ(x1.size(), x2.size());
    for (size_t k = 0; k < x1.size(); ++k) {
        if (x1[k] == x2[k]) vertical.push_back(x1[k]);
    }
    std::sort(vertical.begin(), vertical.end());
    std::vector<double> ticks = vertical;
    ticks.erase(std::unique(ticks.begin(), ticks.end()), ticks.end());
    EXPECT_GE(ticks.size(), 3u);
    EXPECT_LE(ticks.size(), 12u);
    EXPECT_EQ(vertical.size(), 2 * ticks.size()) << "more than one grid line at one place";
    // The points at x = -1e308, 0, 1e308 (the last twice), then the legend's.
    const std::vector<double> cx = svg_coordinates(svg, "cx");
    ASSERT_EQ(cx.size(), 5u);
    EXPECT_NEAR(cx[1] - cx[0], cx[2] - cx[1], 0.011);
    EXPECT_GT(cx[1] - cx[0], 50.0);
    EXPECT_EQ(cx[2], cx[3]);
}

// Ticks of x a billion plus a fraction: each label reads back to its own tick, so the
// labels are distinct and evenly spaced (they all read 1e+09 with six digits).
TEST_F(CommandTest, TickLabelsOfOffsetDataTellTheTicksApart) {
    write("offset.csv", "x,y\n1000000000.0749794,1\n1000000000.2,2\n1000000000.5,1.5\n1000000000.9,3\n");
    const auto result = run({"spline", "offset.csv", "--plot", "offset.svg", "--out", "f.csv"});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string svg = read("offset.svg");
    std::vector<double> labels;
    for (size_t at = svg.find("<text"); at != std::string::npos; at = svg.find("<text", at + 1)) {
        const size_t start = svg.find('>', at) + 1;
        const std::string text = svg.substr(start, svg.find('<', start) - start);
        char* end = nullptr;
        const double value = std::strtod(text.c_str(), &end);
        if (!text.empty() && *end == '\0' && value > 1e8) labels.push_back(value);
    }
    ASSERT_GE(labels.size(), 3u) << svg;
    const double step = labels[1] - labels[0];
    EXPECT_GT(step, 0.0);
    for (size_t k = 1; k < labels.size(); ++k) EXPECT_NEAR(labels[k] - labels[k - 1], step, 1e-6) << k;
}

TEST_F(CommandTest, DeepNestingIsRefusedAndLongFlatExpressionsWork) {
    const std::string open(10000, '('), close(10000, ')');
    std::string sines;
    for (int k = 0; k < 10000; ++k) sines += "sin(";
    std::string selections;
    for (int k = 0; k < 30000; ++k) selections += "[1]";
    const std::vector<std::pair<std::string, std::string>> deep = {
        {"x = " + open + "1" + close + ";\n", "deep.kor:1:"},
        {"x = " + sines + "1" + std::string(10000, ')') + ";\n", "deep.kor:1:"},
        {"x = 1" + selections + ";\n", "deep.kor:1:"},
        {"y = 2;\nx = " + std::string(200, '(') + "1" + std::string(200, ')') + ";\n", "deep.kor:2:"},
    };
    for (const auto& [script, place] : deep) {
        write("deep.kor", script);
        auto result = run({"run", "deep.kor"});
        EXPECT_EQ(result.status, 1);
        EXPECT_TRUE(contains(result.err, place)) << result.err;
        EXPECT_TRUE(contains(result.err, ": error: nesting too deep")) << result.err;
    }
    // The limit itself: 100 levels of parentheses, calls or selections are read, 101
    // are refused.
    const auto nested = [](int levels, const std::string& kind) {
        if (kind == "parentheses") return "x = " + std::string(levels, '(') + "1" + std::string(levels, ')') + ";\n";
        if (kind == "calls") {
            std::string calls;
            for (int k = 0; k < levels; ++k) calls += "abs(";
            return "x = " + calls + "-1" + std::string(levels, ')') + ";\n";
        }
        std::string chain;
        for (int k = 0; k < levels; ++k) chain += "[1]";
        return "x = 7" + chain + ";\n";
    };
    for (const std::string kind : {"parentheses", "calls", "selections"}) {
        write("limit.kor", nested(100, kind) + "print x;\n");
        auto at_limit = run({"run", "limit.kor"});
        EXPECT_EQ(at_limit.status, 0) << kind << ": " << at_limit.err;
        EXPECT_EQ(at_limit.out, kind == "selections" ? "7\n" : "1\n") << kind;
        write("limit.kor", nested(101, kind) + "print x;\n");
        auto past_limit = run({"run", "limit.kor"});
        EXPECT_EQ(past_limit.status, 1) << kind;
        EXPECT_TRUE(contains(past_limit.err, "limit.kor:1:")) << kind << ": " << past_limit.err;
        EXPECT_TRUE(contains(past_limit.err, ": error: nesting too deep: more than 100 levels")) << past_limit.err;
        EXPECT_TRUE(past_limit.out.empty()) << kind;
    }
    // 100,000 terms of one level are no nesting.
    std::string sum = "x = 1", minus = "y = ", power = "z = 1", product = "w = 1";
    for (int k = 1; k < 100000; ++k) {
        sum += k % 2 ? " + 2" : " - 1";
        power += "^1";
        product += " * 1";
    }
    minus += std::string(100001, '-') + "3";
    write("flat.kor", sum + ";\n" + minus + ";\n" + power + ";\n" + product +
                          ";\nv = 2 ^ -1 ^ 2;\nu = -2 ^ 2;\nprint x, y, z, w, v, u;\n");
    auto flat = run({"run", "flat.kor"});
    ASSERT_EQ(flat.status, 0) << flat.err;
    // 1 + 50000*2 - 49999*1; an odd number of minus signs; 2^(-(1^2)); -(2^2).
    EXPECT_EQ(flat.out, "50002 -3 1 1 0.5 -4\n");
    // Powers are worked right to left, also in a run.
    write("power.kor", "print 2 ^ 3 ^ 2, (2 ^ 3) ^ 2, 2 ^ - - 1;\n");
    auto power_run = run({"run", "power.kor"});
    EXPECT_EQ(power_run.out, "512 64 2\n") << power_run.err;
}

TEST_F(CommandTest, LongThinPlateFitsShowAStatusLineOnATerminal) {
    if (std::system("command -v script > /dev/null 2>&1") != 0) GTEST_SKIP() << "script (util-linux) is not installed";
    std::string x = "x\n", y = "y\n";
    for (int i = 0; i < 1001; ++i) {
        x += std::to_string(i) + "\n";
        y += std::to_string((i * 37) % 11) + "\n";
    }
    write("x.csv", x);
    write("y.csv", y);
    // (Runs whose standard error is a file, as in every other test here, show none.)
    // On a terminal (script gives the command one): points, variables and time.
    const std::string line = "cd " + cmdtest::shell_quote(dir_.string()) + " && script -qec " +
                             cmdtest::shell_quote(cmdtest::command_runner() + cmdtest::shell_quote(cmdtest::command_path()) +
                                                  " tpspline x.csv y.csv --lambda 0 --fitted f.csv") +
                             " typescript.txt > /dev/null 2>&1";
    ASSERT_EQ(std::system(line.c_str()), 0);
    const std::string seen = read("typescript.txt");
    EXPECT_TRUE(contains(seen, "\rTPSPLINE: 1001 points, 1 variable, ")) << seen;
    EXPECT_TRUE(contains(seen, " s")) << seen;
}

TEST_F(CommandTest, OutputFilesAppearWholeOrNotAtAll) {
    write("data.csv", "x,y\n0,0\n1,1\n2,0\n3,2\n");
    write("old.csv", "old contents\n");
    std::filesystem::create_directories(dir_ / "plot.svg");
    // The plot cannot be written (its name is a folder): the other outputs are not
    // left behind, and the file they would replace keeps its contents.
    auto failed = run({"splinec", "data.csv", "--out", "old.csv", "--coeff", "new.csv", "--plot", "plot.svg"});
    EXPECT_EQ(failed.status, 1);
    EXPECT_TRUE(contains(failed.err, "cannot write plot.svg")) << failed.err;
    EXPECT_EQ(read("old.csv"), "old contents\n");
    EXPECT_FALSE(exists("new.csv"));
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
        EXPECT_EQ(entry.path().filename().string().find(".part-"), std::string::npos) << entry.path();
    }
    // A routine error writes nothing either.
    auto refused = run({"splinec", "data.csv", "--smooth", "-1", "--out", "old.csv", "--coeff", "new.csv"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(read("old.csv"), "old contents\n");
    EXPECT_FALSE(exists("new.csv"));
    // Success replaces it.
    auto done = run({"splinec", "data.csv", "--nout", "4", "--out", "old.csv", "--coeff", "new.csv"});
    ASSERT_EQ(done.status, 0) << done.err;
    EXPECT_EQ(read("old.csv"), "x,y\n0,0\n1,1\n2,0\n3,2\n");
    EXPECT_TRUE(exists("new.csv"));
    // A symbolic link is written through, not replaced by a file.
    write("target.csv", "");
    std::filesystem::create_symlink("target.csv", dir_ / "link.csv");
    auto linked = run({"spline", "data.csv", "--nout", "4", "--out", "link.csv"});
    ASSERT_EQ(linked.status, 0) << linked.err;
    EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "link.csv"));
    EXPECT_EQ(read("target.csv"), "x,y\n0,0\n1,1\n2,0\n3,2\n");
    // "-" is standard output, as for the data it is standard input: no file named "-",
    // the same text as the file, and with two outputs both arrive.
    auto to_stdout = run({"spline", "data.csv", "--nout", "4", "--out", "-"});
    ASSERT_EQ(to_stdout.status, 0) << to_stdout.err;
    EXPECT_EQ(to_stdout.out, read("old.csv"));
    EXPECT_FALSE(exists("-"));
    auto both = run({"splinec", "data.csv", "--nout", "4", "--coeff", "-", "--out", "fit.csv"});
    ASSERT_EQ(both.status, 0) << both.err;
    EXPECT_TRUE(contains(both.out, "knot,a,b,c,d\n")) << both.out;
    EXPECT_EQ(read("fit.csv"), read("old.csv"));
    EXPECT_FALSE(exists("-"));
}

// A file of about 1.1 MB, read in blocks of 1 MiB: the lines before `line` fill the
// first block so that byte `offset` of `line` is the second block's first byte, the
// lines after it follow, and blank lines (no rows in a table of two columns) make up
// the size.
std::string straddling_file(const std::string& before, const std::string& line, size_t offset,
                            const std::string& after, const std::string& line_end) {
    const size_t block = size_t(1) << 20;
    const size_t used = before.size() + offset + line_end.size();
    std::string text = before + std::string(block - used, ' ') + line_end + line + after;
    EXPECT_EQ(text.compare(block, line.size() - offset, line, offset, std::string::npos), 0);
    while (text.size() < 1100000) text += "    " + line_end;
    return text;
}

// Records carried from one read block into the next read as the same small table,
// whatever the boundary cuts: a number, a CR from its LF, a quoted field holding a line
// break, and a record longer than half a block, for which the buffer grows.
TEST_F(CommandTest, RecordsAcrossTheReadBlockBoundaryReadAsTheSmallTable) {
    const std::string header = "x,\"temp\nC\"";
    auto table = [&](const std::string& end) {
        return header + end + "0,5.1" + end + "1,6.3" + end + "2,4.2" + end + "3,7.4" + end + "4,6.6" + end +
               "5,8.1" + end;
    };
    write("small.csv", table("\n"));
    const std::vector<std::string> options = {"--smooth", "0.5", "--nout", "11"};
    auto fit = [&](const std::string& name, const std::string& environment = "") {
        std::vector<std::string> args = {"spline", name};
        args.insert(args.end(), options.begin(), options.end());
        return run(args, environment);
    };
    const auto want = fit("small.csv");
    ASSERT_EQ(want.status, 0) << want.err;
    ASSERT_EQ(std::count(want.out.begin(), want.out.end(), '\n'), 13) << want.out;  // the header spans two lines
    const std::string long_line = "3," + std::string(600000, ' ') + "7.4";
    struct Case {
        std::string name, text;
    };
    const std::vector<Case> cases = {
        // "3,7" | ".4"
        {"number", straddling_file("x,\"temp\nC\"\n0,5.1\n1,6.3\n2,4.2\n", "3,7.4\n", 3, "4,6.6\n5,8.1\n", "\n")},
        // "3,7.4\r" | "\n"
        {"crlf", straddling_file(header + "\r\n0,5.1\r\n1,6.3\r\n2,4.2\r\n", "3,7.4\r\n", 6,
                                 "4,6.6\r\n5,8.1\r\n", "\r\n")},
        // "x,\"temp" | "\nC\""
        {"quoted", straddling_file("", header + "\n", 7, table("\n").substr(header.size() + 1), "\n")},
        // "3,<600000 blanks>7" | ".4": carried over with more than half a block
        {"long", straddling_file("x,\"temp\nC\"\n0,5.1\n1,6.3\n2,4.2\n", long_line + "\n", long_line.size() - 2,
                                 "4,6.6\n5,8.1\n", "\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write(c.name + ".csv", c.text);
        const auto got = fit(c.name + ".csv");
        EXPECT_EQ(got.status, 0);
        EXPECT_EQ(got.err, want.err);
        EXPECT_EQ(got.out, want.out);
        // Lines are counted across the boundary too (a CR and its LF are one line end):
        // in every file the row after the cut one is line 8.
        std::string bad = c.text;
        bad.replace(bad.find("4,6.6"), 5, "4,x");
        write(c.name + "_bad.csv", bad);
        const auto refused = fit(c.name + "_bad.csv");
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.err, "korcurve: " + c.name + "_bad.csv:8: column 2 (temp\\nC) is not a number: \"x\"; "
                               "the columns the fit uses (x, y, weight) must hold numbers, the others may hold text\n");
    }
    // The longest line read: a record of which more than the limit has been read when
    // a block ends is refused; at the limit it is read.
    const size_t read_before_the_boundary = 2 + 600000 + 1;
    for (size_t limit : {read_before_the_boundary, read_before_the_boundary - 1}) {
        SCOPED_TRACE("longest line " + std::to_string(limit));
        const auto got = fit("long.csv", "KORCURVE_CSV_LONGEST_RECORD=" + std::to_string(limit));
        if (limit == read_before_the_boundary) {
            EXPECT_EQ(got.status, 0) << got.err;
            EXPECT_EQ(got.out, want.out);
        } else {
            EXPECT_EQ(got.status, 1);
            // Lines 1 and 2 hold the header, 3 to 5 rows, 6 blanks, 7 the long line.
            EXPECT_EQ(got.err, "korcurve: long.csv:7: the line is longer than " + std::to_string(limit) +
                                   " bytes; this is not a table\n");
            EXPECT_EQ(got.out, "");
        }
    }
    // The most numbers a table holds: 12 (6 rows of 2) at the limit, refused below it at
    // the row that passes it.
    const auto at_limit = fit("small.csv", "KORCURVE_CSV_MOST_NUMBERS=12");
    EXPECT_EQ(at_limit.status, 0) << at_limit.err;
    EXPECT_EQ(at_limit.out, want.out);
    const auto below = fit("small.csv", "KORCURVE_CSV_MOST_NUMBERS=11");
    EXPECT_EQ(below.status, 1);
    EXPECT_EQ(below.err, "korcurve: small.csv:8: the table holds more than 11 numbers, more than this command reads\n");
    EXPECT_EQ(below.out, "");
}

}  // namespace
