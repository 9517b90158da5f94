// The normal quantile of the bands' level against values of an independent inverse
// (Python's statistics.NormalDist, Wichura's AS 241, accurate to 1e-16), in the centre
// and both tails.
#include <gtest/gtest.h>

#include <cmath>

#include "command/smoothing/normal_quantile.h"

namespace {

TEST(NormalQuantile, AgreesWithAnAccurateInverseToItsStatedError) {
    struct Case {
        double p, z;
    };
    const Case cases[] = {
        {0.975, 1.9599639845400536}, {0.95, 1.6448536269514715}, {0.995, 2.5758293035489},
        {0.9, 1.2815515655446008},   {0.3, -0.5244005127080407}, {0.001, -3.090232306167813},
        {1e-10, -6.361340902404056},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(korcmd::normal_quantile(c.p), c.z, 1.2e-9 * std::fabs(c.z)) << c.p;
        // 1 - p is exact enough to mirror only while p is not tiny.
        if (c.p < 1e-3) continue;
        EXPECT_NEAR(korcmd::normal_quantile(1.0 - c.p), -c.z, 1.2e-9 * std::fabs(c.z)) << c.p;
    }
    EXPECT_EQ(korcmd::normal_quantile(0.5), 0.0);
}

}  // namespace
