// Design points and the GCV criterion, called directly.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <random>
#include <vector>

#include "kor_test_support.h"
#include "tpspline/design_points.h"
#include "tpspline/gcv.h"
#include "tpspline/tps_fit.h"

using namespace korcurve;

namespace {

struct Sorted {
    std::vector<double> x;
    std::vector<int32_t> perm;
    std::vector<int32_t> flags;
    int32_t k = 0;
    int32_t status = 0;
};

Sorted sort_points(std::vector<double> x, int32_t d) {
    Sorted s;
    const int32_t n = static_cast<int32_t>(x.size()) / d;
    s.x = x;
    s.perm.assign(n, -7);
    s.flags.assign(n, -7);
    s.status = find_design_points(s.x.data(), n, d, s.perm.data(), &s.k, s.flags.data(),
                                  tps_merge_tolerance());
    return s;
}

TEST(DesignPoints, MachineEpsilonAndTolerance) {
    EXPECT_EQ(tps_machine_epsilon(), std::ldexp(1.0, -52));
    EXPECT_EQ(tps_merge_tolerance(), 100.0 * std::ldexp(1.0, -52));
}

TEST(DesignPoints, SortedDistinctRowsStayPut) {
    Sorted s = sort_points({0, 0, 0, 1, 1, 0, 2, 5}, 2);
    EXPECT_EQ(s.status, 0);
    EXPECT_EQ(s.k, 4);
    EXPECT_EQ(s.perm, (std::vector<int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(s.flags, (std::vector<int32_t>{0, 0, 0, 0}));
}

TEST(DesignPoints, StableSortFlagsRepeats) {
    Sorted s = sort_points({2, 1, 1, 5, 2, 1}, 2);
    EXPECT_EQ(s.status, 3);
    EXPECT_EQ(s.k, 2);
    EXPECT_EQ(s.x, (std::vector<double>{1, 5, 2, 1, 2, 1}));
    EXPECT_EQ(s.perm, (std::vector<int32_t>{2, 1, 3}));
    EXPECT_EQ(s.flags, (std::vector<int32_t>{0, 0, 1}));

    // Descending rows with a repeat that starts out first.
    Sorted t = sort_points({3, 3, 1, 2}, 1);
    EXPECT_EQ(t.x, (std::vector<double>{1, 2, 3, 3}));
    EXPECT_EQ(t.perm, (std::vector<int32_t>{3, 4, 1, 2}));
    EXPECT_EQ(t.flags, (std::vector<int32_t>{0, 0, 0, 1}));
    EXPECT_EQ(t.k, 3);
}

// Many rows on few distinct points, in random order: the rows come out in the order
// of a stable sort by lexicographic comparison (equal rows in their input order), each
// row flagged exactly when it equals its predecessor, and the status tells both.
TEST(DesignPoints, ManyTiesSortStably) {
    std::mt19937 rng(5);
    const double levels[] = {-2.0, -0.0, 0.0, 0.25, 1.0, 3.5};
    std::uniform_int_distribution<int> level(0, 5);
    for (int32_t d : {1, 2, 3}) {
        for (int32_t n : {2, 3, 17, 1000, 5001}) {
            SCOPED_TRACE("d " + std::to_string(d) + " n " + std::to_string(n));
            std::vector<double> x(static_cast<size_t>(n) * d);
            for (double& v : x) v = levels[level(rng)];
            std::vector<int32_t> order(n);
            std::iota(order.begin(), order.end(), 0);
            auto row = [&](int32_t i) { return x.begin() + static_cast<ptrdiff_t>(i) * d; };
            std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
                return std::lexicographical_compare(row(a), row(a) + d, row(b), row(b) + d);
            });
            std::vector<double> sorted_x;
            std::vector<int32_t> perm, flags;
            bool repeats = false;
            bool moved = false;
            for (int32_t i = 0; i < n; ++i) {
                sorted_x.insert(sorted_x.end(), row(order[i]), row(order[i]) + d);
                perm.push_back(order[i] + 1);
                const bool flagged = i > 0 && std::equal(row(order[i]), row(order[i]) + d,
                                                         row(order[i - 1]));
                flags.push_back(flagged ? 1 : 0);
                repeats = repeats || flagged;
                moved = moved || order[i] != i;
            }

            Sorted s = sort_points(x, d);
            EXPECT_EQ(s.perm, perm);
            EXPECT_EQ(s.flags, flags);
            // -0 and 0 compare equal; the rows keep their own zeros.
            ASSERT_EQ(s.x.size(), sorted_x.size());
            EXPECT_EQ(std::memcmp(s.x.data(), sorted_x.data(), sizeof(double) * sorted_x.size()), 0);
            EXPECT_EQ(s.status, (repeats ? 1 : 0) + (moved ? 2 : 0));
            EXPECT_EQ(s.k, n - std::accumulate(flags.begin(), flags.end(), 0));
        }
    }

    // Rows whose difference overflows still sort by their sign.
    Sorted far = sort_points({1e308, -1e308, 1e308}, 1);
    EXPECT_EQ(far.perm, (std::vector<int32_t>{2, 1, 3}));
    EXPECT_EQ(far.flags, (std::vector<int32_t>{0, 0, 1}));
}

TEST(DesignPoints, NearRowsMergeRelativeToTheBoundingBox) {
    // Bounding box diagonal 10 (squared 100).
    Sorted close = sort_points({0, 0, 1, 1e-9, 1, 0, 6, 8}, 2);
    EXPECT_EQ(close.k, 3);
    EXPECT_EQ(close.status, 3);
    EXPECT_EQ(close.flags, (std::vector<int32_t>{0, 0, 1, 0}));  // (0,0), (1,0), (1,1e-9), (6,8)
    Sorted apart = sort_points({0, 0, 1, 1e-5, 1, 0, 6, 8}, 2);
    EXPECT_EQ(apart.k, 4);
    EXPECT_EQ(apart.status, 2);

    // A chain of near points becomes one group represented by its first point.
    Sorted chain = sort_points({0, 1, 1 + 1e-7, 1 + 2e-7, 10}, 1);
    EXPECT_EQ(chain.k, 3);
    EXPECT_EQ(chain.flags, (std::vector<int32_t>{0, 0, 1, 1, 0}));
    std::vector<double> unique(5);
    compact_unique_rows(chain.x.data(), 5, 1, chain.flags.data(), unique.data());
    EXPECT_EQ(unique[1], 1.0);
    EXPECT_EQ(unique[2], 10.0);
    compact_unique_rows(chain.x.data(), 5, 1, chain.flags.data(), chain.x.data());
    EXPECT_EQ(chain.x[0], 0.0);
    EXPECT_EQ(chain.x[1], 1.0);
    EXPECT_EQ(chain.x[2], 10.0);

    // All rows equal: one group, no division by the empty box.
    Sorted same = sort_points({4, 4, 4, 4, 4, 4}, 2);
    EXPECT_EQ(same.k, 1);
    EXPECT_EQ(same.status, 1);
}

TEST(DesignPoints, WeightsAndReplicateMeans) {
    // Responses 1 and 3 at one point, 10 at another.
    const std::vector<int32_t> flags = {0, 1, 0};
    std::vector<double> w(2);
    replicate_weights(flags.data(), w.data(), 2, 3);
    EXPECT_EQ(w[0], std::sqrt(2.0));
    EXPECT_EQ(w[1], 1.0);
    std::vector<double> y = {1, 3, 10};
    double ss = -1;
    average_replicates(y.data(), 3, w.data(), flags.data(), &ss);
    EXPECT_DOUBLE_EQ(y[0], 4 / std::sqrt(2.0));
    EXPECT_EQ(y[1], 10.0);
    EXPECT_EQ(ss, 2.0);

    // Groups of three and one, then two: sqrt(3), 1, sqrt(2).
    const std::vector<int32_t> more = {0, 1, 1, 0, 0, 1};
    std::vector<double> w3(3);
    replicate_weights(more.data(), w3.data(), 3, 6);
    EXPECT_EQ(w3[0], std::sqrt(3.0));
    EXPECT_EQ(w3[1], 1.0);
    EXPECT_EQ(w3[2], std::sqrt(2.0));
    std::vector<double> y3 = {1, 2, 6, 5, 7, 9};
    average_replicates(y3.data(), 6, w3.data(), more.data(), &ss);
    EXPECT_DOUBLE_EQ(y3[0], 9 / std::sqrt(3.0));
    EXPECT_EQ(y3[1], 5.0);
    EXPECT_DOUBLE_EQ(y3[2], 16 / std::sqrt(2.0));
    EXPECT_DOUBLE_EQ(ss, (4.0 + 1.0 + 9.0) + 2.0);
}

// The score from the eigenbasis against its definition with one value: the influence
// matrix restricted to that direction has eigenvalue s^2 / (s^2 + n lambda).
TEST(Gcv, ScoreMatchesItsDefinition) {
    const double s[] = {3.0, 0.5};
    const double z[] = {2.0, -1.0};
    GcvState state{20, 3, {1.5, 1.5}, 0, 0};
    const double t = -0.3;
    const double nl = std::pow(10.0, t);
    const double score = gcv_score(t, s, z, 2, &state);
    double rss = 1.5;
    double trace = 20 - 3 - 2;
    for (int i = 0; i < 2; ++i) {
        const double shrink = nl / (s[i] * s[i] + nl);
        rss += shrink * shrink * z[i] * z[i];
        trace += shrink;
    }
    EXPECT_NEAR(state.rss, rss, 1e-14);
    EXPECT_NEAR(state.trace, trace, 1e-14);
    EXPECT_NEAR(score, 20 * rss / (trace * trace), 1e-13);
}

TEST(Gcv, TiesShrinkTheIntervalFromAbove) {
    // With s = 0 every score is the same: each step keeps a and moves b down.
    const double s[] = {0.0};
    const double z[] = {1.0};
    GcvState state{10, 3, {2.0, 2.0}, 0, 0};
    double gcv = -1;
    const double t = golden_search(0.0, 1.0, s, z, 1, 1, nullptr, &state, &gcv);
    EXPECT_LT(t, 1e-9);
    EXPECT_GE(t, 0.0);
    EXPECT_EQ(gcv, gcv_score(t, s, z, 1, &state));
}

TEST(Gcv, ChooseLambda) {
    const double z[] = {1.0, 0.5, 0.2};
    const BaseRss base{1.0, 1.0};
    double gcv[3] = {-1, -1, -1};
    double n_lambda = -1;
    double rss = -1;
    double trace = -1;
    // Leading value too small, or a last value that is not positive: nothing is set.
    const double tiny[] = {1e-9, 1e-10, 1e-11};
    EXPECT_EQ(choose_lambda(z, tiny, 10, 3, 3, &base, 1, nullptr, gcv, &n_lambda, &rss, &trace), kLambdaLeadingValueTiny);
    const double negative[] = {2.0, 1.0, -0.5};
    EXPECT_EQ(choose_lambda(z, negative, 10, 3, 3, &base, 1, nullptr, gcv, &n_lambda, &rss, &trace), kLambdaLastValueNotPositive);
    EXPECT_EQ(gcv[0], -1);
    EXPECT_EQ(n_lambda, -1);

    // One supplied value: that lambda, its score, and the state of that score.
    const double s[] = {4.0, 2.0, 1.0};
    const double v = 0.7;
    ASSERT_EQ(choose_lambda(z, s, 10, 3, 3, &base, 1, &v, gcv, &n_lambda, &rss, &trace), 0);
    GcvState state{10, 3, {1.0, 1.0}, 0, 0};
    EXPECT_EQ(gcv[0], gcv_score(v, s, z, 3, &state));
    EXPECT_EQ(n_lambda, std::pow(10.0, v));
    EXPECT_EQ(rss, state.rss);
    EXPECT_EQ(trace, state.trace);

    // Supplied values written in order, and the same choice as without them, whose
    // score lies below every scanned score.
    double scores[3];
    const double values[] = {-2.0, 0.0, 2.0};
    double searched_lambda = 0;
    ASSERT_EQ(choose_lambda(z, s, 10, 3, 3, &base, 1, nullptr, gcv, &searched_lambda, &rss, &trace), 0);
    const double best = gcv[0];
    ASSERT_EQ(choose_lambda(z, s, 10, 3, 3, &base, 3, values, scores, &n_lambda, &rss, &trace), 0);
    EXPECT_EQ(n_lambda, searched_lambda);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(scores[i], gcv_score(values[i], s, z, 3, &state));
    for (double t = -6.8; t < 5.3; t += 0.01) EXPECT_LE(best, gcv_score(t, s, z, 3, &state) * (1 + 1e-12));
    // The search interval ends at 2 log10(s_1) + 4.
    EXPECT_LT(std::log10(searched_lambda), 2 * std::log10(4.0) + 4);
    EXPECT_GT(std::log10(searched_lambda), std::log10(std::sqrt(100 * std::ldexp(1.0, -52))));
}

}  // namespace
