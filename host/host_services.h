// The module's side of the host services.  Service S of group G is entry S of the G-th
// service-group table; before each call the wrapper sets group G's use flag to 1.
// The signatures below are the host's; the stand-in host implements the same types.
#pragma once

#include "host/host_objects.h"
#include "host/host_types.h"

// Group and slot of every service the module uses.
struct HostServiceSlot {
    int group;
    int slot;
};
constexpr HostServiceSlot kSvcAlloc{138, 11};
constexpr HostServiceSlot kSvcFree{138, 13};
constexpr HostServiceSlot kSvcResultAlloc{138, 5};
constexpr HostServiceSlot kSvcResultData{138, 7};
constexpr HostServiceSlot kSvcArgMatrix{138, 15};
constexpr HostServiceSlot kSvcArgError{138, 50};
constexpr HostServiceSlot kSvcFunctionResult{138, 47};
constexpr HostServiceSlot kSvcFunctionEnd{138, 22};
constexpr HostServiceSlot kSvcUpcase{0, 331};
constexpr HostServiceSlot kSvcError{30, 72};
constexpr HostServiceSlot kSvcNote{30, 89};
constexpr HostServiceSlot kSvcFatal{30, 4};
constexpr HostServiceSlot kSvcNorm2{11, 43};
constexpr HostServiceSlot kSvcAsum{11, 11};
constexpr HostServiceSlot kSvcDotStrided{11, 5};
constexpr HostServiceSlot kSvcDot{11, 3};
constexpr HostServiceSlot kSvcAxpyStrided{12, 25};
constexpr HostServiceSlot kSvcAxpy{12, 22};
constexpr HostServiceSlot kSvcRot{11, 40};
constexpr HostServiceSlot kSvcAddScaled{12, 38};
constexpr HostServiceSlot kSvcScale{11, 30};
constexpr HostServiceSlot kSvcMagnitude{11, 18};
constexpr HostServiceSlot kSvcRootObject{326, 27};
constexpr HostServiceSlot kSvcMakeString{320, 18};

// Highest group and slot numbers in use; a host's tables must reach at least these.
constexpr int kHighestServiceGroup = 326;
constexpr int kHighestServiceSlot = 331;

// Catalog of the module's messages.
constexpr int32_t kMessageCatalog = 178;

// Types of the services as the host implements them.
typedef void(KORCALL* HostAllocFn)(void** block, size_t bytes);
typedef void(KORCALL* HostFreeFn)(void** block);
typedef double*(KORCALL* HostResultAllocFn)(int32_t number, int32_t rows, int32_t columns);
typedef double*(KORCALL* HostResultDataFn)(int32_t number);
typedef void(KORCALL* HostArgMatrixFn)(const MatrixArg* arg, int32_t* rows, int32_t* columns,
                                       int32_t* status, double** data);
typedef void(KORCALL* HostArgErrorFn)(int32_t argument_number);
typedef void(KORCALL* HostFunctionResultFn)(int32_t result_number);
typedef void(KORCALL* HostFunctionEndFn)(int32_t zero);
typedef void(KORCALL* HostUpcaseFn)(char* text, int32_t length);
typedef void(KORCALL* HostErrorFn)(int32_t catalog, int32_t number, ...);
typedef void(KORCALL* HostNoteFn)(const char* format, ...);
typedef void(KORCALL* HostFatalFn)(int32_t number, int32_t zero);
typedef double(KORCALL* HostNorm2Fn)(int32_t n, int32_t stride, const double* x);
typedef double(KORCALL* HostAsumFn)(const double* x, int32_t stride, int32_t n);
typedef double(KORCALL* HostDotStridedFn)(const double* x, int32_t sx, const double* y,
                                          int32_t sy, int32_t n);
typedef double(KORCALL* HostDotFn)(const double* x, const double* y, int32_t n);
typedef void(KORCALL* HostAxpyStridedFn)(double* y, int32_t sy, const double* x, int32_t sx,
                                         int32_t n, double a);
typedef void(KORCALL* HostAxpyFn)(double* y, const double* x, int32_t n, double a);
typedef void(KORCALL* HostRotFn)(double* x, int32_t sx, double* y, int32_t sy, int32_t n,
                                 double c, double s);
typedef void(KORCALL* HostAddScaledFn)(double* out, const double* x, const double* y,
                                       int32_t n, double a);
typedef void(KORCALL* HostScaleFn)(double* out, const double* in, int32_t n, double a);
typedef double(KORCALL* HostMagnitudeFn)(const double* x, int32_t n);
typedef void(KORCALL* HostRootObjectFn)(HostObject** object, int32_t zero);
typedef HostHandle(KORCALL* HostMakeStringFn)(const char* text, int32_t length);

namespace korcurve {

// The one module-wide variable: the host context stored by mcn_main.
void set_host_context(HostContext* context);
HostContext* host_context();

// Memory.  host_alloc sets *block to a new block or null.
void host_alloc(void** block, size_t bytes);
void host_free(void** block);  // releases and nulls; a null block is accepted
// Work pool (class 4): a block or null; releasing null does nothing.
void* work_alloc(size_t bytes);
void work_free(void* block);
// Registration pool (class 6).
void* registration_alloc(size_t bytes);

// Arguments and results.
double* host_result_alloc(int32_t number, int32_t rows, int32_t columns);
double* host_result_data(int32_t number);
void host_arg_matrix(const MatrixArg* arg, int32_t* rows, int32_t* columns, int32_t* status,
                     double** data);
void host_arg_error(int32_t argument_number);
void host_function_result(int32_t result_number);
void host_function_end(int32_t zero);
void host_upcase(char* text, int32_t length);

// Messages.  host_error issues message `number` of the module's catalog; message 91
// takes the argument name as a length and its characters.  host_note writes one line,
// with each "%s" replaced by the next text argument.
void host_error(int32_t number);
void host_error_with_name(int32_t number, int32_t name_length, const char* name);
void host_note(const char* text);
void host_note(const char* format, const char* argument);
void host_fatal(int32_t number, int32_t zero);

// Vector kernels.  Strides count doubles.
double host_norm2(int32_t n, int32_t stride, const double* x);
double host_asum(const double* x, int32_t stride, int32_t n);
double host_dot_strided(const double* x, int32_t sx, const double* y, int32_t sy, int32_t n);
double host_dot(const double* x, const double* y, int32_t n);
void host_axpy_strided(double* y, int32_t sy, const double* x, int32_t sx, int32_t n,
                       double a);
void host_axpy(double* y, const double* x, int32_t n, double a);
void host_rot(double* x, int32_t sx, double* y, int32_t sy, int32_t n, double c, double s);
void host_add_scaled(double* out, const double* x, const double* y, int32_t n, double a);
void host_scale(double* out, const double* in, int32_t n, double a);
double host_magnitude(const double* x, int32_t n);

// Interface objects of the output service.
void host_root_object(HostObject** object, int32_t zero);
HostHandle host_make_string(const char* text, int32_t length);

}  // namespace korcurve
