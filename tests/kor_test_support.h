// Shared by the test programs: hosts for the module and checks every call must pass.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "korhost/korhost.h"
#include "module/module.h"

namespace kortest {

using korhost::CallOptions;
using korhost::CallOutcome;
using korhost::Matrix;
using Inputs = std::vector<std::optional<Matrix>>;

// The module linked into the test program, registered through mcn_main.
inline korhost::Host& static_host() {
    static korhost::Host host;
    static bool ready = [] {
        std::string error;
        bool ok = host.attach(&mcn_main, &error);
        if (!ok) ADD_FAILURE() << error;
        return ok;
    }();
    (void)ready;
    return host;
}

// The built korcurve shared module, loaded from its file as the interpreter does.
inline korhost::Host& loaded_host() {
    static korhost::Host host;
    static bool ready = [] {
        std::string error;
        bool ok = host.load(KORCURVE_MODULE_PATH, &error);
        if (!ok) ADD_FAILURE() << error;
        return ok;
    }();
    (void)ready;
    return host;
}

// Every call must give back all it took and use the services correctly.
inline void expect_clean(const CallOutcome& outcome) {
    EXPECT_TRUE(outcome.called) << outcome.host_text;
    EXPECT_EQ(outcome.unreleased_blocks, 0u);
    for (const auto& fault : outcome.faults) ADD_FAILURE() << "host fault: " << fault;
}

// Calls a routine through the shared loaded module and checks the call was clean.
inline CallOutcome clean_call(const std::string& routine, const Inputs& inputs) {
    CallOutcome outcome = loaded_host().call(routine, inputs);
    expect_clean(outcome);
    return outcome;
}

inline bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

inline void expect_same_results(const CallOutcome& a, const CallOutcome& b) {
    ASSERT_EQ(a.code, b.code);
    ASSERT_EQ(a.results.size(), b.results.size());
    for (size_t r = 0; r < a.results.size(); ++r) {
        ASSERT_EQ(a.results[r].rows, b.results[r].rows) << "result " << r + 1;
        ASSERT_EQ(a.results[r].columns, b.results[r].columns) << "result " << r + 1;
        for (size_t i = 0; i < a.results[r].numbers.size(); ++i) {
            EXPECT_TRUE(same_bits(a.results[r].numbers[i], b.results[r].numbers[i]))
                << "result " << r + 1 << " element " << i << ": " << a.results[r].numbers[i]
                << " vs " << b.results[r].numbers[i];
        }
    }
}

// Refuses each allocation of a successful call in turn: every refusal must end the
// call with code 1 and release everything.  Then runs the call with matrices moving on
// every allocation: the results must be the same to the bit.
inline void check_allocation_paths(korhost::Host& host, const std::string& routine,
                                   const Inputs& inputs, int32_t expected_code = 0) {
    CallOutcome plain = host.call(routine, inputs);
    expect_clean(plain);
    ASSERT_EQ(plain.code, expected_code) << plain.host_text;
    ASSERT_GT(plain.allocations, 0);
    for (int k = 1; k <= plain.allocations; ++k) {
        CallOptions options;
        options.refuse_allocation = k;
        CallOutcome refused = host.call(routine, inputs, options);
        SCOPED_TRACE("refused allocation " + std::to_string(k));
        expect_clean(refused);
        EXPECT_EQ(refused.code, 1);
    }
    CallOptions moving;
    moving.move_memory = true;
    CallOutcome moved = host.call(routine, inputs, moving);
    expect_clean(moved);
    expect_same_results(plain, moved);
}

}  // namespace kortest
