// The bucket index answers exactly as the standard library's searches over all knots,
// for knots even, random, packed into clusters a few ulps apart and repeated, and for
// points on knots, one ulp either side of them, between them and beyond both ends.
#include "command/smoothing/knot_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "test_random.h"

namespace {

struct KnotCase {
    std::string name;
    std::vector<double> knots;
};

std::vector<KnotCase> knot_cases() {
    kortest::Lcg random(20261217);
    std::vector<KnotCase> cases;
    std::vector<double> even, uniform, clustered, repeated, tiny_range;
    for (int i = 0; i < 200; ++i) even.push_back(0.1 * i);
    for (int i = 0; i < 500; ++i) uniform.push_back(-3.0 + 7.0 * random.uniform());
    // Most knots within a few ulps of three centres, a few spread over a wide range.
    for (int i = 0; i < 300; ++i) {
        const double centre = (i % 3 == 0) ? 1.0 : (i % 3 == 1) ? 1e6 : -2.5;
        clustered.push_back(i % 50 == 0 ? 1e7 * (random.uniform() - 0.5)
                                        : centre * (1.0 + 4e-16 * static_cast<double>(i % 7)));
    }
    for (int i = 0; i < 120; ++i) repeated.push_back(static_cast<double>(i / 10));
    for (int i = 0; i < 40; ++i) tiny_range.push_back(1.0 + i * 2.220446049250313e-16);
    std::sort(uniform.begin(), uniform.end());
    std::sort(clustered.begin(), clustered.end());
    cases.push_back({"even", even});
    cases.push_back({"uniform", uniform});
    cases.push_back({"clustered", clustered});
    cases.push_back({"repeated", repeated});
    cases.push_back({"ulp_range", tiny_range});
    cases.push_back({"two", {2.0, 5.0}});
    cases.push_back({"single", {4.0}});
    cases.push_back({"all_equal", {3.0, 3.0, 3.0}});
    return cases;
}

std::vector<double> probes(const std::vector<double>& knots) {
    std::vector<double> points{-1e300, 1e300, -INFINITY, INFINITY};
    for (double knot : knots) {
        points.push_back(knot);
        points.push_back(std::nextafter(knot, -INFINITY));
        points.push_back(std::nextafter(knot, INFINITY));
    }
    for (size_t i = 0; i + 1 < knots.size(); ++i) points.push_back(0.5 * (knots[i] + knots[i + 1]));
    return points;
}

TEST(KnotIndex, SearchesAgreeWithTheStandardLibraryOnEveryKindOfKnots) {
    for (const KnotCase& c : knot_cases()) {
        const korcmd::KnotIndex index(c.knots);
        for (double u : probes(c.knots)) {
            const size_t lower = static_cast<size_t>(std::lower_bound(c.knots.begin(), c.knots.end(), u) -
                                                     c.knots.begin());
            const size_t upper = static_cast<size_t>(std::upper_bound(c.knots.begin(), c.knots.end(), u) -
                                                     c.knots.begin());
            ASSERT_EQ(index.first_not_below(c.knots, u), lower) << c.name << " at " << u;
            ASSERT_EQ(index.first_above(c.knots, u), upper) << c.name << " at " << u;
        }
    }
}

}  // namespace
