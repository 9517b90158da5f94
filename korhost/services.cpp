// The host services the module calls, installed in the service-group tables of the
// host's context record.
#include <cctype>
#include <cmath>
#include <new>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "host/host_services.h"
#include "korhost/call_state.h"
#include "korhost/large_pages.h"
#include "korhost/vector_kernels.h"

namespace korhost {
namespace {

// Serves the module's callbacks through function tables that Host::context builds once, on first
// use, and that stay at one address afterwards. Services that allocate memory, create results or
// report something work on the CallState that set_current_call installed, and leave their traces
// in its outcome. Misuse is recorded as a fault and does not stop the call; without a current call
// it goes to stderr. Allocations made for a call pass through admit_allocation, which can refuse
// one or move the live matrices. Registration memory and the last fatal number are kept outside
// the call, and the numerical services touch neither.
CallState* g_call = nullptr;
bool g_refuse_registration = false;
int g_registration_requests = 0;
int32_t g_fatal = 0;

// Registration answers belong to the host for the rest of its life: they are kept here
// and released when the program ends.
struct RegistrationBlocks {
    std::vector<void*> blocks;
    // pool_allocate takes these blocks from std::calloc, so std::free is the matching release.
    // They are never entered in a call's block table.
    ~RegistrationBlocks() {
        for (void* block : blocks) std::free(block);
    }
};
RegistrationBlocks g_registration_blocks;

// Fills storage that has been replaced, so that a read through an old pointer gives odd numbers
// instead of the former, plausible data.
constexpr unsigned char kPoison = 0xA5;

void fault(const std::string& what) {
    if (g_call != nullptr) {
        g_call->outcome->faults.push_back(what);
    } else {
        std::fprintf(stderr, "korhost: %s outside a call\n", what.c_str());
    }
}

// Needs a current call. The counters are unsigned, so whatever is removed must have been added
// earlier with the same size. The peak only rises: with 100 bytes in use and a peak of 120, adding
// 50 makes both 150, and removing 50 later leaves the peak at 150.
void account(size_t bytes_added, size_t bytes_removed) {
    g_call->current_bytes += bytes_added;
    g_call->current_bytes -= bytes_removed;
    if (g_call->current_bytes > g_call->outcome->peak_bytes) {
        g_call->outcome->peak_bytes = g_call->current_bytes;
    }
}

// Copies the contents before poisoning the old bytes. The old buffer is handed to the call's
// retired list and not freed here, so a stale pointer reads poison and not memory that may have
// been reused. Byte accounting is untouched, because the live size stays the same.
void move_storage(MovableStorage& storage) {
    if (storage.size == 0) return;
    MovableStorage moved;
    moved.bytes.reset(new unsigned char[storage.size]);
    moved.size = storage.size;
    std::memcpy(moved.bytes.get(), storage.bytes.get(), storage.size);
    std::memset(storage.bytes.get(), kPoison, storage.size);
    g_call->retired.push_back(std::move(storage));
    storage = std::move(moved);
}

// Gives every live argument and result new storage; the old is poisoned.
void move_live_matrices() {
    for (auto& argument : g_call->arguments) {
        if (argument->storage.size == 0) continue;
        move_storage(argument->storage);
        // The descriptor holds its own data pointer, which would otherwise still point at the
        // poisoned buffer. An address copied out of the descriptor before the move is stale;
        // results have to be asked for again through serve_result_data.
        argument->descriptor.data = argument->storage.bytes.get();
    }
    for (auto& result : g_call->results) {
        if (result.exists) move_storage(result.storage);
    }
}

// Callers run admit_allocation first. The size and class are stored under the block's address
// because a release passes no size, and a failed allocation leaves neither a table entry nor a
// change in the byte count.
void* new_block(size_t bytes, int pool_class) {
    void* block = allocate_block(bytes);
    if (block == nullptr) return nullptr;
    g_call->blocks[block] = HostBlock{bytes, pool_class};
    account(bytes, 0);
    return block;
}

// Returns false only for an address not in the call's table, which covers a block already
// released. A class mismatch is a fault, yet the block is still freed and its bytes taken off the
// count, so one mistake does not also distort the accounting.
bool release_block(void* block, int pool_class) {
    auto found = g_call->blocks.find(block);
    if (found == g_call->blocks.end()) return false;
    if (found->second.pool_class != pool_class) {
        fault("block released to the wrong allocator");
    }
    account(0, found->second.bytes);
    free_block(block);
    g_call->blocks.erase(found);
    return true;
}

// The output is cleared before anything can fail, so every early return leaves the caller with
// null. Class 0 marks the block as belonging to serve_free.
void KORCALL serve_alloc(void** block, size_t bytes) {
    *block = nullptr;
    if (g_call == nullptr) return fault("host_alloc");
    if (!admit_allocation()) return;
    *block = new_block(bytes, 0);
}

// Freeing null does nothing. Otherwise the caller's pointer is cleared even when the block was
// unknown, so repeating the call with the same variable has no effect.
void KORCALL serve_free(void** block) {
    if (*block == nullptr) return;
    if (g_call == nullptr) return fault("host_free");
    if (!release_block(*block, 0)) fault("host_free of a block the host did not give");
    *block = nullptr;
}

void* KORCALL pool_allocate(HostPool* /*pool*/, size_t bytes, int32_t class_code) {
    // Registration requests are handled before the check for a current call, so they also work
    // outside one. They bypass admit_allocation and the byte count, and hence neither shift the
    // numbering of refused allocations nor move matrices.
    if (class_code == kPoolClassRegistration) {
        ++g_registration_requests;
        if (g_refuse_registration) return nullptr;
        // A request for zero bytes becomes one byte, so that null always means failure. The memory
        // starts zeroed.
        void* block = std::calloc(1, bytes == 0 ? 1 : bytes);
        if (block != nullptr) g_registration_blocks.blocks.push_back(block);
        return block;
    }
    if (g_call == nullptr) {
        fault("pool allocation");
        return nullptr;
    }
    // An unknown class is reported but still served. The block is stored with that class, so its
    // release must name the same one.
    if (class_code != kPoolClassWork) fault("pool allocation with an unknown class");
    if (!admit_allocation()) return nullptr;
    return new_block(bytes, class_code);
}

void KORCALL pool_release(HostPool* /*pool*/, void* block, int32_t zero, int32_t class_code) {
    if (block == nullptr) return;
    if (g_call == nullptr) return fault("pool release");
    if (zero != 0) fault("pool release with a non-zero third argument");
    // A registration block is not in the call's table, so releasing one here is a fault and it
    // stays allocated until the program ends.
    if (!release_block(block, class_code)) fault("pool release of a block the pool did not give");
}

// Result numbers start at 1. A 3 by 2 result has 6 elements and 48 bytes of content. Asking again
// for an existing number replaces that result and invalidates pointers to its old data. An
// allocation failure returns null, and the slot then counts as not existing.
double* KORCALL serve_result_alloc(int32_t number, int32_t rows, int32_t columns) {
    if (g_call == nullptr) {
        fault("host_result_alloc");
        return nullptr;
    }
    if (number < 1 || number > 64 || rows < 0 || columns < 0) {
        fault("host_result_alloc with an invalid shape or number");
        return nullptr;
    }
    // This has to come before the slot is touched: it may move the existing results, and done
    // later it would also move the new one and make the returned pointer stale.
    if (!admit_allocation()) return nullptr;
    const uint64_t elements = static_cast<uint64_t>(rows) * static_cast<uint64_t>(columns);
    // The product is formed in 64 bits, where two non-negative 32-bit factors cannot overflow. The
    // limit then keeps the size in bytes within size_t.
    if (elements > std::numeric_limits<size_t>::max() / sizeof(double) / 2) return nullptr;
    // Growing the vector can relocate its slots, so the reference below is taken afterwards.
    // Numbers skipped on the way become slots that do not exist: creating result 3 first leaves 1
    // and 2 unusable.
    if (g_call->results.size() < static_cast<size_t>(number)) g_call->results.resize(number);
    ResultSlot& slot = g_call->results[number - 1];
    // The replaced storage leaves the count before its size is overwritten; the new size is added
    // only once the allocation has succeeded.
    if (slot.exists) account(0, slot.storage.size);
    slot.exists = true;
    slot.rows = rows;
    slot.columns = columns;
    slot.storage.size = static_cast<size_t>(elements) * sizeof(double);
    // The extra byte is not part of the recorded size; it gives an empty result a buffer of one
    // byte.
    slot.storage.bytes.reset(new (std::nothrow) unsigned char[slot.storage.size + 1]);
    if (!slot.storage.bytes) {
        slot = ResultSlot{};
        return nullptr;
    }
    // A new result holds the host's missing value until the module writes it.
    double missing = missing_value();
    for (uint64_t i = 0; i < elements; ++i) {
        std::memcpy(slot.storage.bytes.get() + i * sizeof(double), &missing, sizeof missing);
    }
    account(slot.storage.size, 0);
    return reinterpret_cast<double*>(slot.storage.bytes.get());
}

double* KORCALL serve_result_data(int32_t number) {
    if (g_call == nullptr || number < 1 || static_cast<size_t>(number) > g_call->results.size() ||
        !g_call->results[number - 1].exists) {
        fault("host_result_data of a result that does not exist");
        return nullptr;
    }
    return reinterpret_cast<double*>(g_call->results[number - 1].storage.bytes.get());
}

void KORCALL serve_arg_matrix(const MatrixArg* arg, int32_t* rows, int32_t* columns,
                              int32_t* status, double** data) {
    *rows = arg->rows;
    *columns = arg->columns;
    *status = arg->type == kMatrixNumeric ? 0 : 1;
    *data = static_cast<double*>(arg->data);
}

void KORCALL serve_arg_error(int32_t argument_number) {
    if (g_call == nullptr) return fault("host_arg_error");
    g_call->outcome->argument_errors.push_back(argument_number);
}

void KORCALL serve_function_result(int32_t result_number) {
    if (g_call == nullptr) return fault("host_function_result");
    if (result_number != 1) fault("host_function_result with a result other than 1");
    g_call->outcome->function_result = true;
}

void KORCALL serve_function_end(int32_t zero) {
    if (g_call == nullptr) return fault("host_function_end");
    // serve_function_result must have run earlier in the same call. The end is recorded even when
    // the order is wrong, next to the fault.
    if (zero != 0 || !g_call->outcome->function_result) {
        fault("host_function_end out of order");
    }
    g_call->outcome->function_end = true;
}

void KORCALL serve_upcase(char* text, int32_t length) {
    for (int32_t i = 0; i < length; ++i) {
        // The cast matters for bytes above 127: where char is signed they would reach std::toupper
        // as negative values, for which its behaviour is undefined.
        text[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
    }
}

void KORCALL serve_error(int32_t catalog, int32_t number, ...) {
    if (g_call == nullptr) return fault("host_error");
    std::string argument;
    // Only message 91 carries further arguments, a length followed by a pointer, and they must be
    // read in that order. The text is taken by length, so it needs no terminator. For other
    // messages the variable arguments are left unread.
    if (catalog == kMessageCatalog && number == 91) {
        va_list arguments;
        va_start(arguments, number);
        int32_t length = va_arg(arguments, int32_t);
        const char* chars = va_arg(arguments, const char*);
        va_end(arguments);
        if (chars != nullptr && length > 0) argument.assign(chars, static_cast<size_t>(length));
    }
    CatalogMessage message;
    message.catalog = catalog;
    message.number = number;
    message.text = catalog == kMessageCatalog
                       ? catalog_text(g_call->routine, number, argument)
                       : "message " + std::to_string(number) + " of catalog " +
                             std::to_string(catalog);
    g_call->outcome->messages.push_back(message);
}

void KORCALL serve_note(const char* format, ...) {
    if (g_call == nullptr) return fault("host_note");
    va_list arguments;
    va_start(arguments, format);
    std::string line;
    for (const char* p = format; *p != '\0'; ++p) {
        // Only %s is replaced; anything else, including other conversions, is copied as it stands
        // and consumes no argument. Looking one character ahead is fine at the end, where it finds
        // the terminator.
        if (p[0] == '%' && p[1] == 's') {
            const char* text = va_arg(arguments, const char*);
            line += text != nullptr ? text : "";
            ++p;
        } else {
            line += *p;
        }
    }
    va_end(arguments);
    g_call->outcome->notes.push_back(line);
}

// Control returns to the module. The number is kept in g_fatal as well as in the outcome, so
// take_fatal finds it even when no call was current; a later number replaces an earlier one.
void KORCALL serve_fatal(int32_t number, int32_t /*zero*/) {
    g_fatal = number;
    if (g_call != nullptr) g_call->outcome->fatal = number;
}

// Euclidean norm with the largest magnitude factored out, so that no square overflows
// or underflows.
double scaled_norm2(int32_t n, int32_t stride, const double* x) {
    // The norm is scale times the root of sum throughout. For 3 and 4, the first value gives scale
    // 3 and sum 1; the second gives ratio 0.75, sum 1.5625 and scale 4, so the result is 4 * 1.25
    // = 5. Zeros are skipped, which avoids dividing 0 by 0, and a vector of zeros returns 0.
    double scale = 0.0;
    double sum = 1.0;
    for (int32_t i = 0; i < n; ++i) {
        const double value = std::fabs(x[i * stride]);
        if (value == 0.0) continue;
        if (scale < value) {
            const double ratio = scale / value;
            sum = 1.0 + sum * ratio * ratio;
            scale = value;
        } else {
            const double ratio = value / scale;
            sum += ratio * ratio;
        }
    }
    return scale * std::sqrt(sum);
}

// The plain sum of squares serves every vector whose squares stay in range; a sum that
// overflowed, or one so small that squares may have lost digits, is taken again scaled.
double KORCALL serve_norm2(int32_t n, int32_t stride, const double* x) {
    double sum = 0.0;
    for (int32_t i = 0; i < n; ++i) sum += x[i * stride] * x[i * stride];
    constexpr double kSmallestExactSum = 0x1p-968;  // smallest normal double times 2^54
    if (std::isinf(sum) || sum < kSmallestExactSum) {
        return scaled_norm2(n, stride, x);
    }
    return std::sqrt(sum);
}

double KORCALL serve_asum(const double* x, int32_t stride, int32_t n) {
    double sum = 0.0;
    for (int32_t i = 0; i < n; ++i) sum += std::fabs(x[i * stride]);
    return sum;
}

double KORCALL serve_dot_strided(const double* x, int32_t sx, const double* y, int32_t sy,
                                 int32_t n) {
    double sum = 0.0;
    for (int32_t i = 0; i < n; ++i) sum += x[i * sx] * y[i * sy];
    return sum;
}

double KORCALL serve_dot(const double* x, const double* y, int32_t n) {
    double sum = 0.0;
    for (int32_t i = 0; i < n; ++i) sum += x[i] * y[i];
    return sum;
}

// The sums above add their terms in order, each product rounded first.  The
// elementwise kernels below give the same bits with any vector width
// (vector_kernels.h); strided vectors take the plain loop.
void KORCALL serve_axpy_strided(double* y, int32_t sy, const double* x, int32_t sx, int32_t n,
                                double a) {
    if (sy == 1 && sx == 1) return vector_axpy(y, x, n, a);
    for (int32_t i = 0; i < n; ++i) y[i * sy] += a * x[i * sx];
}

void KORCALL serve_axpy(double* y, const double* x, int32_t n, double a) {
    vector_axpy(y, x, n, a);
}

void KORCALL serve_rot(double* x, int32_t sx, double* y, int32_t sy, int32_t n, double c,
                       double s) {
    if (sx == 1 && sy == 1) return vector_rot(x, y, n, c, s);
    for (int32_t i = 0; i < n; ++i) {
        // Both new values need the old x, so the new one waits in t until y is written. With c =
        // 0, s = 1, x = 2 and y = 5, y becomes -2 and x becomes 5.
        double t = c * x[i * sx] + s * y[i * sy];
        y[i * sy] = c * y[i * sy] - s * x[i * sx];
        x[i * sx] = t;
    }
}

void KORCALL serve_add_scaled(double* out, const double* x, const double* y, int32_t n,
                              double a) {
    vector_add_scaled(out, x, y, n, a);
}

void KORCALL serve_scale(double* out, const double* in, int32_t n, double a) {
    vector_scale(out, in, n, a);
}

// The host's magnitude is the Euclidean norm.
double KORCALL serve_magnitude(const double* x, int32_t n) { return serve_norm2(n, 1, x); }

void KORCALL serve_root_object(HostObject** object, int32_t /*zero*/) {
    *object = output_root_object();
}

HostHandle KORCALL serve_make_string(const char* text, int32_t length) {
    return output_make_string(text, length);
}

// A service the module has no business calling.
void KORCALL serve_nothing() {
    std::fprintf(stderr, "korhost: the module called a service the host does not offer\n");
    std::abort();
}

// The context points into this object's own arrays and pools, so a copied or moved record would
// still refer to the original. The tables must not be resized once their addresses have been
// collected.
struct ContextRecord {
    HostContext context{};
    std::vector<std::vector<HostProc>> groups;
    std::vector<HostProc*> group_tables;
    unsigned char group_used[kHighestServiceGroup + 1] = {};
    alignas(8) unsigned char constants[kMissingValueOffset + 64] = {};
    HostPool work_pool{pool_allocate, pool_release};
    HostPool registration_pool{pool_allocate, pool_release};

    ContextRecord() {
        // Every slot starts with the aborting service, so calling one that was never installed
        // stops at once instead of jumping through null. The highest group and slot numbers are
        // valid indexes, hence the added 1.
        groups.assign(kHighestServiceGroup + 1,
                      std::vector<HostProc>(kHighestServiceSlot + 1, &serve_nothing));
        install(kSvcAlloc, serve_alloc);
        install(kSvcFree, serve_free);
        install(kSvcResultAlloc, serve_result_alloc);
        install(kSvcResultData, serve_result_data);
        install(kSvcArgMatrix, serve_arg_matrix);
        install(kSvcArgError, serve_arg_error);
        install(kSvcFunctionResult, serve_function_result);
        install(kSvcFunctionEnd, serve_function_end);
        install(kSvcUpcase, serve_upcase);
        install(kSvcError, serve_error);
        install(kSvcNote, serve_note);
        install(kSvcFatal, serve_fatal);
        install(kSvcNorm2, serve_norm2);
        install(kSvcAsum, serve_asum);
        install(kSvcDotStrided, serve_dot_strided);
        install(kSvcDot, serve_dot);
        install(kSvcAxpyStrided, serve_axpy_strided);
        install(kSvcAxpy, serve_axpy);
        install(kSvcRot, serve_rot);
        install(kSvcAddScaled, serve_add_scaled);
        install(kSvcScale, serve_scale);
        install(kSvcMagnitude, serve_magnitude);
        install(kSvcRootObject, serve_root_object);
        install(kSvcMakeString, serve_make_string);
        for (auto& group : groups) group_tables.push_back(group.data());
        double missing = missing_value();
        std::memcpy(constants + kMissingValueOffset, &missing, sizeof missing);
        context.service_groups = group_tables.data();
        context.group_used = group_used;
        context.work_pool = &work_pool;
        context.constants = constants;
        context.registration_pool = &registration_pool;
    }

    template <typename Fn>
    void install(HostServiceSlot which, Fn function) {
        // The cast drops the signature, so nothing checks that a slot's function has the
        // parameters its caller passes. A service's signature can only change together with the
        // type the module calls it through.
        groups[which.group][which.slot] = reinterpret_cast<HostProc>(function);
    }
};

}  // namespace

CallState* current_call() { return g_call; }
void set_current_call(CallState* call) { g_call = call; }

// Needs a current call. Every attempt is counted, refused ones too: counting from 0, a
// refuse_allocation of 3 turns down the third request and admits the fourth. A refused request
// moves nothing.
bool admit_allocation() {
    int number = ++g_call->outcome->allocations;
    if (number == g_call->options.refuse_allocation) return false;
    if (g_call->options.move_memory) move_live_matrices();
    return true;
}

// Setting the flag either way also restarts the request count, which includes refused requests.
void set_registration_refusal(bool refuse) {
    g_refuse_registration = refuse;
    g_registration_requests = 0;
}
int registration_requests() { return g_registration_requests; }
// Reading clears the number, so a second call returns 0 unless another fatal report came in
// between.
int32_t take_fatal() {
    int32_t fatal = g_fatal;
    g_fatal = 0;
    return fatal;
}

HostContext* Host::context() {
    static ContextRecord record;
    return &record.context;
}

}  // namespace korhost
