// The module's face to the host: image block, descriptor, routine table, handler.
#include <cstddef>
#include <cstring>

#include "kor_test_support.h"

using namespace korcurve;

namespace {

using kortest::loaded_host;
using kortest::static_host;

// Checks what the module tells a host about itself, from the block returned by mcn_main to the
// answers of its handler. The block leads through a cell to the descriptor, the descriptor names
// the handler, and the handler answers one kind of query with the routine table and another with
// the entry addresses. Most tests query the handler of the statically linked module, also with an
// unknown kind and with a refused allocation; the last looks at the routines the host registered
// from the loaded module file.
TEST(Registration, ImageBlockLeadsToDescriptorAndHandler) {
    HostContext* context = korhost::Host::context();
    const ImageInformation* first = mcn_main(context, 0);
    const ImageInformation* second = mcn_main(context, 7);
    // Addresses are compared, so repeated calls must return the same block whatever the second
    // argument is.
    EXPECT_EQ(first, second);
    EXPECT_STREQ(first->marker, "KOR_Image_Information=");
    EXPECT_EQ(std::strlen(first->marker), 22u);
    EXPECT_EQ(first->signature, 0xB0BDEBEDu);
    EXPECT_EQ(first->eight, 8u);
    // For the release, build id and date only the shape is checked, so their text may change as
    // long as the lengths and the point in second place stay.
    EXPECT_EQ(std::strlen(first->release), 4u);
    EXPECT_EQ(first->release[1], '.');
    EXPECT_EQ(std::strlen(first->build_id), 16u);
    EXPECT_EQ(std::strlen(first->build_date), 11u);
    EXPECT_STREQ(first->level, "001");
    EXPECT_NE(first->notice, nullptr);
    // The block holds the address of a cell that in turn holds the descriptor's address, hence the
    // extra dereference.
    const ModuleDescriptor* descriptor = *first->descriptor_cell;
    EXPECT_EQ(descriptor->head, 0xFFFF0000u);
    EXPECT_EQ(descriptor->size_a, 1024u);
    EXPECT_EQ(descriptor->size_b, 1024u);
    EXPECT_STREQ(descriptor->name, "korcurve");
    EXPECT_EQ(descriptor->handler, &routine_handler);
    EXPECT_EQ(descriptor->one, 1u);
    EXPECT_EQ(descriptor->number, 9683u);
    EXPECT_EQ(descriptor->stamp, 0x2013C415u);
    EXPECT_EQ(descriptor->fifteen, 15u);
    // The descriptor's first bytes read 00 00 FF FF.
    const unsigned char* head = reinterpret_cast<const unsigned char*>(descriptor);
    // This byte order follows from storing 0xFFFF0000 lowest byte first, so it holds on
    // little-endian machines.
    EXPECT_EQ(head[0], 0x00);
    EXPECT_EQ(head[1], 0x00);
    EXPECT_EQ(head[2], 0xFF);
    EXPECT_EQ(head[3], 0xFF);
}

TEST(Registration, RoutineTableRows) {
    struct Row {
        const char* name;
        uint16_t fewest, most;
        uint32_t kind, code;
    };
    // The leading 0 makes the long codes octal, one digit per argument position: 0121111111 has
    // nine digits, matching SPLINEC's most of 9. The two TPS rows carry a plain number instead,
    // equal to their result count (4 and 1).
    const Row expected[] = {
        {"SPLINE", 2, 7, 1, 01211111},   {"SPLINEC", 4, 9, 1, 0121111111},
        {"SPLINEV", 1, 3, 0, 0111},      {"TPSPLINE", 2, 3, 1, 4},
        {"TPSPLNEV", 3, 3, 1, 1},
    };
    korhost::Host& host = static_host();
    auto query = host.query_handler(kHandlerTable, false);
    ASSERT_NE(query.answer, nullptr);
    EXPECT_EQ(query.pool_requests, 1);
    auto* answer = static_cast<const RoutineTableAnswer*>(query.answer);
    // The loop below reads five rows, so a wrong count has to stop the test here.
    ASSERT_EQ(answer->count, 5u);
    // The answer points at the module's own table rather than at a copy of it.
    EXPECT_EQ(answer->rows, &kRoutineTable[0]);
    for (int i = 0; i < 5; ++i) {
        const RoutineEntry& row = answer->rows[i];
        SCOPED_TRACE(expected[i].name);
        EXPECT_STREQ(row.name, expected[i].name);
        // The string comparison stops at the first zero byte, so the rest of the field is checked
        // separately: for "SPLINE" these are bytes 6 to 23.
        for (size_t k = std::strlen(row.name); k < sizeof row.name; ++k) EXPECT_EQ(row.name[k], 0);
        EXPECT_EQ(row.fewest_arguments, expected[i].fewest);
        EXPECT_EQ(row.most_arguments, expected[i].most);
        EXPECT_EQ(row.constant, 73u);
        EXPECT_EQ(row.kind, expected[i].kind);
        EXPECT_EQ(row.argument_code, expected[i].code);
    }
    // The same codes in hexadecimal guard against a lost octal prefix: 0111 is 64 + 8 + 1 = 73 =
    // 0x49, whereas 111 would be 0x6F.
    EXPECT_EQ(kRoutineTable[0].argument_code, 0x51249u);
    EXPECT_EQ(kRoutineTable[1].argument_code, 0x1449249u);
    EXPECT_EQ(kRoutineTable[2].argument_code, 0x49u);
    // SPLINE's code read as octal digits, lowest first.
    const int digits[] = {1, 1, 1, 1, 1, 2, 1};
    uint32_t code = kRoutineTable[0].argument_code;
    for (int digit : digits) {
        // The low three bits are one octal digit and the shift drops it. After five digits 0x51249
        // has become 10, octal 12, which yields 2 and then 1.
        EXPECT_EQ(static_cast<int>(code & 7u), digit);
        code >>= 3;
    }
    // Nothing may remain after seven digits, which rules out a code for an eighth argument.
    EXPECT_EQ(code, 0u);
}

TEST(Registration, EntryListInTableOrder) {
    korhost::Host& host = static_host();
    auto query = host.query_handler(kHandlerEntries, false);
    ASSERT_NE(query.answer, nullptr);
    EXPECT_EQ(query.pool_requests, 1);
    auto* words = static_cast<RoutineFn*>(query.answer);
    // Entries start at word 1, so table row i has its entry at word i + 1; word 0 is not compared
    // here.
    EXPECT_EQ(words[1], host.routine("SPLINE")->entry);
    EXPECT_EQ(words[2], host.routine("SPLINEC")->entry);
    EXPECT_EQ(words[3], host.routine("SPLINEV")->entry);
    EXPECT_EQ(words[4], host.routine("TPSPLINE")->entry);
    EXPECT_EQ(words[5], host.routine("TPSPLNEV")->entry);
    // Each query allocates a fresh answer.
    auto again = host.query_handler(kHandlerEntries, false);
    EXPECT_NE(again.answer, query.answer);
}

TEST(Registration, OtherKindsAllocateNothing) {
    korhost::Host& host = static_host();
    // The smallest int is written as a difference because 2147483648 does not fit an int: its
    // negation would have a wider type, and the braced list needs one common type.
    for (int32_t kind : {0, 3, -1, -2147483647 - 1, 1000}) {
        auto query = host.query_handler(kind, false);
        EXPECT_EQ(query.answer, nullptr) << kind;
        EXPECT_EQ(query.pool_requests, 0) << kind;
        // A zero here separates an unknown kind, which is quietly answered with null, from a
        // refused allocation, which also gives null but reports a fatal code.
        EXPECT_EQ(query.fatal, 0) << kind;
    }
}

TEST(Registration, RefusedPoolIsFatalAndAnswersNull) {
    korhost::Host& host = static_host();
    for (int32_t kind : {kHandlerTable, kHandlerEntries}) {
        auto query = host.query_handler(kind, true);
        EXPECT_EQ(query.answer, nullptr) << kind;
        // One request means that the handler does not try again after the refusal.
        EXPECT_EQ(query.pool_requests, 1) << kind;
        EXPECT_EQ(query.fatal, kFatalNoRegistrationMemory) << kind;
    }
}

TEST(Registration, LoadedModuleRegistersAllRoutines) {
    korhost::Host& host = loaded_host();
    ASSERT_EQ(host.routines().size(), 5u);
    const char* names[] = {"SPLINE", "SPLINEC", "SPLINEV", "TPSPLINE", "TPSPLNEV"};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(host.routines()[i].name, names[i]);
    // The stand-in host reads the two forms of row: results lead SPLINE and SPLINEC.
    EXPECT_EQ(host.routine("SPLINE")->result_count, 1);
    EXPECT_EQ(host.routine("SPLINEC")->result_count, 3);
    // For SPLINEC the row's most of 9 counts results and inputs together: 3 results leave 6
    // inputs.
    EXPECT_EQ(host.routine("SPLINEC")->most_inputs, 6);
    EXPECT_EQ(host.routine("SPLINEV")->result_count, 1);
    EXPECT_EQ(host.routine("TPSPLINE")->result_count, 4);
    // In the TPS rows the argument limits count inputs alone, so the row's fewest of 3 comes
    // through unchanged.
    EXPECT_EQ(host.routine("TPSPLNEV")->fewest_inputs, 3);
}

}  // namespace
