/*
 * Publishes the results of a thin-plate fit as a titled table of ten label/value rows through the
 * host's output objects. Control runs down a chain: the root object yields a manager, the manager
 * yields a factoid, and the factoid takes the rows, a finishing call and its release. Calls up to
 * the finishing one go through invoke_method, which finds the handler by numeric key in the
 * object's method tables. Arguments travel as arrays of typed, keyed cells, and a looked-up object
 * comes back in a cell of the same array. A null object at any stage ends the work quietly.
 */
#include "tpspline/summary.h"

#include <cmath>

#include "host/host_services.h"
#include "host/missing.h"

namespace korcurve {

namespace {

// Method keys and cell keys of the output service.
constexpr uint32_t kKeyLookup = 147;
constexpr uint32_t kKeyTitle = 439;
constexpr uint32_t kKeyAddRow = 164;
constexpr uint32_t kKeyFinish = 299;
constexpr uint16_t kCellNamespace = 143;
constexpr uint16_t kCellName = 146;
constexpr uint16_t kCellResult = 144;
constexpr uint16_t kCellTemplate = 339;
constexpr uint16_t kCellPosition = 148;
constexpr uint16_t kCellKind = 138;
constexpr uint16_t kCellFactoidTitle = 267;
constexpr uint16_t kCellTitleFlag = 440;
constexpr uint16_t kCellTitle = 577;
constexpr uint16_t kCellLabel = 296;
constexpr uint16_t kCellValue = 287;
// Third argument of the release call.
constexpr uintptr_t kReleaseCode = 4;

// RSS / tr(I - A) estimates sigma^2 only while the fit leaves degrees of freedom; with
// none left (the trace 0 at an interpolating lambda) the row shows a missing value.
double sigma2_or_missing(const TpsSummary* summary) {
    // A NaN trace fails the > 0 comparison as well, so it takes the missing-value path like a
    // trace of 0; an infinite or negative sigma2 does too.
    if (summary->trace > 0.0 && std::isfinite(summary->sigma2) && summary->sigma2 >= 0.0) {
        return summary->sigma2;
    }
    host_note("Note:Sigma^2 cannot be estimated: the fit leaves no degrees of freedom.");
    return host_missing_value();
}

// Takes the array by reference so that N is known at compile time, and drops the terminating NUL:
// "zep" is an array of 4 and gives 3.
template <int N>
constexpr int32_t text_length(const char (&)[N]) {
    return N - 1;
}

// Keeps the caller's pointer, so chars must outlive the cell; the static arrays below do. The
// length is narrowed to 16 bits and must not exceed 65535.
OutputCell text_cell(uint16_t key, const char* chars, int32_t length) {
    OutputCell cell{};
    cell.key = key;
    cell.type = kCellText;
    cell.value.text.length = static_cast<uint16_t>(length);
    cell.value.text.chars = chars;
    return cell;
}

// Unlike text_cell, stores what host_make_string builds from the characters, not the pointer
// itself.
OutputCell string_cell(uint16_t key, const char* chars, int32_t length) {
    OutputCell cell{};
    cell.key = key;
    cell.type = kCellString;
    cell.value.string = host_make_string(chars, length);
    return cell;
}

OutputCell integer_cell(uint16_t key, int32_t value) {
    OutputCell cell{};
    cell.key = key;
    cell.type = kCellInteger;
    cell.value.integer = value;
    return cell;
}

OutputCell double_cell(uint16_t key, double value) {
    OutputCell cell{};
    cell.key = key;
    cell.type = kCellDouble;
    cell.value.real = value;
    return cell;
}

// The null start value lets the caller tell afterwards that no object was delivered, whatever the
// reason.
OutputCell out_cell(uint16_t key) {
    OutputCell cell{};
    cell.key = key;
    cell.type = kCellOut;
    cell.value.object = nullptr;
    return cell;
}

void add_integer_row(HostObject* factoid, const char* label, int32_t length, int32_t value) {
    OutputCell cells[2] = {string_cell(kCellLabel, label, length), integer_cell(kCellValue, value)};
    invoke_method(factoid, nullptr, kKeyAddRow, 2, cells);
}

void add_double_row(HostObject* factoid, const char* label, int32_t length, double value) {
    OutputCell cells[2] = {string_cell(kCellLabel, label, length), double_cell(kCellValue, value)};
    invoke_method(factoid, nullptr, kKeyAddRow, 2, cells);
}

}  // namespace

// Searches from the given table, or from the object's own when table is null, and then up through
// the parents. The first entry with the key wins, so a nearer table overrides its ancestors. The
// handler's own status is returned; kMethodNotFound means the whole chain had no match.
uint32_t invoke_method(HostObject* object, const MethodTable* table, uint32_t key,
                       int32_t count, OutputCell* cells) {
    for (const MethodTable* t = table != nullptr ? table : object->table; t != nullptr;
         t = t->parent) {
        // A table without buckets has no entries of its own, but its parents are still searched.
        if (t->buckets == nullptr) continue;
        for (const MethodEntry* entry = t->buckets[key & t->key_mask]; entry != nullptr;
             entry = entry->next) {
            // Different keys can share a bucket, so the full key is compared: with a mask of 15,
            // keys 147 and 163 both land in bucket 3.
            if (entry->key != key) continue;
            const MethodDescriptor* descriptor = entry->descriptor;
            return descriptor->function(object, entry->data, descriptor->data, count, cells);
        }
    }
    return kMethodNotFound;
}

void write_tps_summary(const TpsSummary* summary) {
    HostObject* root = nullptr;
    host_root_object(&root, 0);
    if (root == nullptr) return;

    static const char kZep[] = "zep";
    static const char kManager[] = "manager";
    // The result cell must stay at index 2, where the object is read back after the call.
    OutputCell manager_cells[3] = {
        text_cell(kCellNamespace, kZep, text_length(kZep)),
        text_cell(kCellName, kManager, text_length(kManager)),
        out_cell(kCellResult),
    };
    // The status can be ignored: if no handler is found, the result cell keeps its null and the
    // check below returns.
    invoke_method(root, nullptr, kKeyLookup, 3, manager_cells);
    HostObject* manager = static_cast<HostObject*>(manager_cells[2].value.object);
    if (manager == nullptr) return;

    static const char kManagerTitle[] = "SUMMARY OF TPSPLINE CALL";
    OutputCell title_cells[3] = {
        integer_cell(kCellTitleFlag, 1),
        integer_cell(kCellPosition, -1),
        string_cell(kCellTitle, kManagerTitle, text_length(kManagerTitle)),
    };
    invoke_method(manager, nullptr, kKeyTitle, 3, title_cells);

    static const char kFactoid[] = "factoid";
    static const char kTemplate[] = "Common.Factoid";
    static const char kKind[] = "Summary";
    static const char kTitle[] = "Summary of Tpspline Call";
    OutputCell factoid_cells[7] = {
        text_cell(kCellNamespace, kZep, text_length(kZep)),
        text_cell(kCellName, kFactoid, text_length(kFactoid)),
        out_cell(kCellResult),
        string_cell(kCellTemplate, kTemplate, text_length(kTemplate)),
        integer_cell(kCellPosition, -1),
        string_cell(kCellKind, kKind, text_length(kKind)),
        string_cell(kCellFactoidTitle, kTitle, text_length(kTitle)),
    };
    // The same key as the manager lookup, now sent to the manager; the count must match the seven
    // cells of the array.
    invoke_method(manager, nullptr, kKeyLookup, 7, factoid_cells);
    HostObject* factoid = static_cast<HostObject*>(factoid_cells[2].value.object);
    if (factoid == nullptr) return;

    static const char kRow1[] = "Number of Observations";
    static const char kRow2[] = "Number of Unique Design Points";
    static const char kRow3[] = "Dimension of Polynomial Space";
    static const char kRow4[] = "Number of Parameters";
    static const char kRow5[] = "GCV Estimate of Lambda";
    static const char kRow6[] = "Smoothing Penalty";
    static const char kRow7[] = "Residual Sum of Squares";
    static const char kRow8[] = "Trace of (I-A)";
    static const char kRow9[] = "Sigma^2 Estimate";
    static const char kRow10[] = "Sum of Squares for Replication";
    // The rows are sent one call at a time, so the order of these statements is the order in which
    // the factoid receives them.
    add_integer_row(factoid, kRow1, text_length(kRow1), summary->observations);
    add_integer_row(factoid, kRow2, text_length(kRow2), summary->unique_points);
    add_integer_row(factoid, kRow3, text_length(kRow3), summary->big_m);
    add_integer_row(factoid, kRow4, text_length(kRow4), summary->parameters);
    add_double_row(factoid, kRow5, text_length(kRow5), summary->lambda);
    add_double_row(factoid, kRow6, text_length(kRow6), summary->smoothing_penalty);
    add_double_row(factoid, kRow7, text_length(kRow7), summary->rss);
    add_double_row(factoid, kRow8, text_length(kRow8), summary->trace);
    // May also issue the host note, at this point between the eighth and ninth rows.
    add_double_row(factoid, kRow9, text_length(kRow9), sigma2_or_missing(summary));
    add_double_row(factoid, kRow10, text_length(kRow10), summary->ss_replication);

    invoke_method(factoid, nullptr, kKeyFinish, 0, nullptr);

    // The release handler sits in a field of the object's own table, so it is called directly,
    // without a key search or a walk to the parents. Its third argument is the release code where
    // invoke_method passes the descriptor's data. It comes last because the factoid is not used
    // afterwards.
    const MethodTable* table = factoid->table;
    if (table != nullptr && table->release != nullptr) {
        table->release->function(factoid, table->release_data, kReleaseCode, 0, nullptr);
    }
}

}  // namespace korcurve
