// The method dispatcher and the skipping of the summary when the host's output service
// does not answer.
#include <vector>

#include "host/host_objects.h"
#include "korhost/output_service.h"
#include "kor_test_support.h"
#include "tps_test_data.h"
#include "tpspline/summary.h"

using namespace korcurve;

namespace {

using kortest::expect_clean;
using kortest::static_host;
using korhost::CallOutcome;

// A hand-built object model whose methods record what they were called with.
struct Recorded {
    HostObject* object;
    uintptr_t entry_data;
    uintptr_t descriptor_data;
    int32_t count;
    OutputCell* cells;
};
std::vector<Recorded> g_calls;

uint32_t KORCALL record(HostObject* object, uintptr_t entry_data, uintptr_t descriptor_data,
                        int32_t count, OutputCell* cells) {
    g_calls.push_back({object, entry_data, descriptor_data, count, cells});
    return 0x100u + static_cast<uint32_t>(entry_data);
}

struct Model {
    MethodDescriptor descriptor{record, 0, 77};
    // Child table, mask 3: bucket 1 chains keys 5 -> 9 -> 13 (all 1 mod 4).
    MethodEntry key13{nullptr, 13, &descriptor, 13};
    MethodEntry key9{&key13, 9, &descriptor, 9};
    MethodEntry key5{&key9, 5, &descriptor, 5};
    MethodEntry* child_buckets[4] = {nullptr, &key5, nullptr, nullptr};
    // Parent table, mask 7: bucket 5 chains keys 13 (a key the child also holds) -> 21.
    MethodEntry key21{nullptr, 21, &descriptor, 21};
    MethodEntry parent13{&key21, 1013, &descriptor, 13};
    MethodEntry* parent_buckets[8] = {};
    MethodTable parent{};
    MethodTable child{};
    HostObject object{&child};

    Model() {
        parent_buckets[13 & 7] = &parent13;
        parent.buckets = parent_buckets;
        parent.key_mask = 7;
        child.parent = &parent;
        child.buckets = child_buckets;
        child.key_mask = 3;
    }
};

TEST(InvokeMethod, WalksBucketChainsAndParents) {
    Model model;
    OutputCell cells[2] = {};
    g_calls.clear();
    // Third in its bucket's chain.
    EXPECT_EQ(invoke_method(&model.object, nullptr, 13, 2, cells), 0x100u + 13);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].object, &model.object);
    EXPECT_EQ(g_calls[0].descriptor_data, 77u);
    EXPECT_EQ(g_calls[0].count, 2);
    EXPECT_EQ(g_calls[0].cells, cells);
    // Found only in the parent.
    EXPECT_EQ(invoke_method(&model.object, nullptr, 21, 0, nullptr), 0x100u + 21);
    // A table given explicitly is searched instead of the object's own.
    EXPECT_EQ(invoke_method(&model.object, &model.parent, 13, 0, nullptr), 0x100u + 1013);
    ASSERT_EQ(g_calls.size(), 3u);
    // Neither table holds 17 (same bucket as 5, 9, 13 in the child) nor 29.
    EXPECT_EQ(invoke_method(&model.object, nullptr, 17, 0, nullptr), kMethodNotFound);
    EXPECT_EQ(invoke_method(&model.object, nullptr, 29, 0, nullptr), kMethodNotFound);
    EXPECT_EQ(g_calls.size(), 3u);
}

tpstest::Data sample() { return tpstest::surface(12, 2, 301); }

// A root object whose table lacks the lookup key: the summary is skipped, and the fit
// returns the same results as with the host's own output service.
TEST(SummarySkipped, RootWithoutLookup) {
    tpstest::Data data = sample();
    CallOutcome normal = static_host().call("TPSPLINE", {data.x, data.y});
    ASSERT_EQ(normal.code, 0);
    ASSERT_EQ(normal.tables.size(), 1u);

    Model model;  // answers keys 5, 9, 13 and 21 only
    g_calls.clear();
    korhost::output_set_root_override(&model.object);
    CallOutcome skipped = static_host().call("TPSPLINE", {data.x, data.y});
    korhost::output_clear_root_override();
    expect_clean(skipped);
    EXPECT_TRUE(g_calls.empty());
    EXPECT_TRUE(skipped.tables.empty());
    kortest::expect_same_results(normal, skipped);

    korhost::output_set_root_override(nullptr);
    CallOutcome no_root = static_host().call("TPSPLINE", {data.x, data.y});
    korhost::output_clear_root_override();
    expect_clean(no_root);
    EXPECT_TRUE(no_root.tables.empty());
    kortest::expect_same_results(normal, no_root);
}

// A manager that cannot make a factoid: it is given its title, then the summary stops.
uint32_t KORCALL manager_lookup(HostObject*, uintptr_t, uintptr_t, int32_t count,
                                OutputCell* cells);
uint32_t KORCALL manager_title(HostObject* object, uintptr_t entry_data, uintptr_t descriptor_data,
                               int32_t count, OutputCell* cells) {
    return record(object, entry_data, descriptor_data, count, cells);
}

struct ManagerOnly {
    MethodDescriptor lookup{manager_lookup, 0, 0};
    MethodDescriptor title{manager_title, 0, 0};
    MethodEntry lookup_entry{nullptr, 147, &lookup, 147};
    MethodEntry title_entry{nullptr, 439, &title, 439};
    MethodEntry* root_buckets[1] = {&lookup_entry};
    MethodEntry* manager_buckets[1] = {&title_entry};
    MethodTable root_table{};
    MethodTable manager_table{};
    HostObject root{&root_table};
    HostObject manager{&manager_table};
    ManagerOnly() {
        root_table.buckets = root_buckets;
        manager_table.buckets = manager_buckets;
    }
};
ManagerOnly* g_manager_only = nullptr;

uint32_t KORCALL manager_lookup(HostObject* object, uintptr_t, uintptr_t, int32_t count,
                                OutputCell* cells) {
    // The root answers "manager"; the manager's table has no lookup of its own.
    EXPECT_EQ(object, &g_manager_only->root);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(cells[2].key, 144);
    EXPECT_EQ(cells[2].type, kCellOut);
    cells[2].value.object = &g_manager_only->manager;
    return 0;
}

TEST(SummarySkipped, ManagerWithoutFactoids) {
    ManagerOnly model;
    g_manager_only = &model;
    g_calls.clear();
    tpstest::Data data = sample();
    korhost::output_set_root_override(&model.root);
    CallOutcome outcome = static_host().call("TPSPLINE", {data.x, data.y});
    korhost::output_clear_root_override();
    g_manager_only = nullptr;
    expect_clean(outcome);
    ASSERT_EQ(outcome.code, 0);
    EXPECT_EQ(outcome.results.size(), 4u);
    // Only the title reached the manager.
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].object, &model.manager);
    EXPECT_EQ(g_calls[0].count, 3);
}

// Host strings and factoids made for a call do not outlive it: the factoid goes when
// the module releases it, the strings when the host ends the call (or begins the next).
TEST(SummaryRequests, HostObjectsDoNotAccumulate) {
    tpstest::Data data = sample();
    for (int call = 0; call < 3; ++call) {
        CallOutcome outcome = static_host().call("TPSPLINE", {data.x, data.y});
        expect_clean(outcome);
        ASSERT_EQ(outcome.tables.size(), 1u);
        // One string for the title, three for the factoid request, one per row.
        EXPECT_LE(korhost::output_live_strings(), 14u);
        EXPECT_EQ(korhost::output_live_factoids(), 0u);
    }
    korhost::output_service_end_call();
    EXPECT_EQ(korhost::output_live_strings(), 0u);
}

}  // namespace
