// What the criterion tests share: a case's problem and system as the command builds
// them, and the comparison of the criterion's values with the dense model's.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "command/smoothing/smoothing_criterion.h"
#include "smoothing_cases.h"

namespace smtest {

// Relative agreement of tr A, n - tr A, the RSS and V with the dense model.
constexpr double kDenseAgreement = 1e-9;

inline void expect_close(double actual, double expected, double tolerance, const std::string& what) {
    EXPECT_LE(std::fabs(actual - expected), tolerance * std::fabs(expected))
        << what << ": " << actual << " against " << expected;
}

// The case's problem and the system prepared from it, as the command builds them.
inline ::testing::AssertionResult prepare(const DataCase& c, korcmd::SmoothingProblem* problem,
                                          korcmd::SmoothingSystem* system) {
    std::string error;
    if (!korcmd::build_smoothing_problem(c.data.data(), c.rows(), c.columns, c.request, problem,
                                         &error)) {
        return ::testing::AssertionFailure() << error;
    }
    korcmd::prepare_smoothing_system(*problem, system);
    return ::testing::AssertionSuccess();
}

// df, n - df, the RSS and V of one evaluation against the dense fit at the same S.
inline void expect_dense_values(const korcmd::CriterionValue& value, const OracleResult& dense,
                                const std::string& at) {
    expect_close(value.df, dense.df, kDenseAgreement, "df " + at);
    expect_close(value.residual_df, dense.residual_df, kDenseAgreement, "n - df " + at);
    expect_close(value.rss, dense.rss, kDenseAgreement, "rss " + at);
    expect_close(value.gcv, dense.gcv, kDenseAgreement, "gcv " + at);
}

}  // namespace smtest
