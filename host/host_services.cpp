/*
 * Forwards the module's calls to functions supplied by the host, all reached through one stored
 * context pointer. Most wrappers go through service, which flags the service group as used, looks
 * up the entry by group and slot, and casts it to the type the wrapper names. Pool memory takes
 * another path: the pool object's own function pointers are called with no group flag set. The
 * context must be stored before any of these calls.
 */
#include "host/host_services.h"

namespace korcurve {

namespace {

// Borrowed, not copied: the record must stay alive as long as wrappers are called. They
// dereference it without a null check.
HostContext* g_context = nullptr;

// Marks the group as used and returns its service entry, cast to the service's type.
template <typename Fn>
Fn service(HostServiceSlot which) {
    // For kSvcAlloc, {138, 11}, this sets group_used[138] and the next line fetches
    // service_groups[138][11].
    g_context->group_used[which.group] = 1;
    // Table entries share one generic function type, so the compiler cannot catch an Fn that does
    // not belong to the slot; each wrapper must pair the two correctly.
    return reinterpret_cast<Fn>(g_context->service_groups[which.group][which.slot]);
}

}  // namespace

void set_host_context(HostContext* context) { g_context = context; }
HostContext* host_context() { return g_context; }

void host_alloc(void** block, size_t bytes) { service<HostAllocFn>(kSvcAlloc)(block, bytes); }

// Takes the address of the caller's pointer so that the service can null it as well as release the
// block.
void host_free(void** block) { service<HostFreeFn>(kSvcFree)(block); }

void* work_alloc(size_t bytes) {
    HostPool* pool = g_context->work_pool;
    return pool->allocate(pool, bytes, kPoolClassWork);
}

void work_free(void* block) {
    // Lets cleanup code pass blocks that were never obtained; the pool's release function is not
    // called for them.
    if (block == nullptr) return;
    HostPool* pool = g_context->work_pool;
    // The class code must match the one work_alloc passed.
    pool->release(pool, block, 0, kPoolClassWork);
}

void* registration_alloc(size_t bytes) {
    HostPool* pool = g_context->registration_pool;
    return pool->allocate(pool, bytes, kPoolClassRegistration);
}

double* host_result_alloc(int32_t number, int32_t rows, int32_t columns) {
    return service<HostResultAllocFn>(kSvcResultAlloc)(number, rows, columns);
}

// Nothing is cached here, so a caller can ask again for the current address after an allocation
// has moved the storage.
double* host_result_data(int32_t number) {
    return service<HostResultDataFn>(kSvcResultData)(number);
}

void host_arg_matrix(const MatrixArg* arg, int32_t* rows, int32_t* columns, int32_t* status,
                     double** data) {
    service<HostArgMatrixFn>(kSvcArgMatrix)(arg, rows, columns, status, data);
}

void host_arg_error(int32_t argument_number) {
    service<HostArgErrorFn>(kSvcArgError)(argument_number);
}

void host_function_result(int32_t result_number) {
    service<HostFunctionResultFn>(kSvcFunctionResult)(result_number);
}

void host_function_end(int32_t zero) { service<HostFunctionEndFn>(kSvcFunctionEnd)(zero); }

void host_upcase(char* text, int32_t length) {
    service<HostUpcaseFn>(kSvcUpcase)(text, length);
}

void host_error(int32_t number) { service<HostErrorFn>(kSvcError)(kMessageCatalog, number); }

// Uses the same variadic service as host_error; the length must precede the characters, in the
// order the message consumes them.
void host_error_with_name(int32_t number, int32_t name_length, const char* name) {
    service<HostErrorFn>(kSvcError)(kMessageCatalog, number, name_length, name);
}

// The text itself is passed as the format with no further argument, so it must not contain "%s".
void host_note(const char* text) { service<HostNoteFn>(kSvcNote)(text); }

void host_note(const char* format, const char* argument) {
    service<HostNoteFn>(kSvcNote)(format, argument);
}

void host_fatal(int32_t number, int32_t zero) { service<HostFatalFn>(kSvcFatal)(number, zero); }

// Argument order differs between the kernels and follows each service's type: here the count and
// stride come before the vector, while host_asum takes the vector first.
double host_norm2(int32_t n, int32_t stride, const double* x) {
    return service<HostNorm2Fn>(kSvcNorm2)(n, stride, x);
}

double host_asum(const double* x, int32_t stride, int32_t n) {
    return service<HostAsumFn>(kSvcAsum)(x, stride, n);
}

double host_dot_strided(const double* x, int32_t sx, const double* y, int32_t sy, int32_t n) {
    return service<HostDotStridedFn>(kSvcDotStrided)(x, sx, y, sy, n);
}

double host_dot(const double* x, const double* y, int32_t n) {
    return service<HostDotFn>(kSvcDot)(x, y, n);
}

void host_axpy_strided(double* y, int32_t sy, const double* x, int32_t sx, int32_t n,
                       double a) {
    service<HostAxpyStridedFn>(kSvcAxpyStrided)(y, sy, x, sx, n, a);
}

void host_axpy(double* y, const double* x, int32_t n, double a) {
    service<HostAxpyFn>(kSvcAxpy)(y, x, n, a);
}

void host_rot(double* x, int32_t sx, double* y, int32_t sy, int32_t n, double c, double s) {
    service<HostRotFn>(kSvcRot)(x, sx, y, sy, n, c, s);
}

void host_add_scaled(double* out, const double* x, const double* y, int32_t n, double a) {
    service<HostAddScaledFn>(kSvcAddScaled)(out, x, y, n, a);
}

void host_scale(double* out, const double* in, int32_t n, double a) {
    service<HostScaleFn>(kSvcScale)(out, in, n, a);
}

double host_magnitude(const double* x, int32_t n) {
    return service<HostMagnitudeFn>(kSvcMagnitude)(x, n);
}

void host_root_object(HostObject** object, int32_t zero) {
    service<HostRootObjectFn>(kSvcRootObject)(object, zero);
}

HostHandle host_make_string(const char* text, int32_t length) {
    return service<HostMakeStringFn>(kSvcMakeString)(text, length);
}

}  // namespace korcurve
