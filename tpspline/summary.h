// The TPSPLINE summary table, written through the host's output service: method calls
// by numeric key on host interface objects, arguments passed as typed cells.
#pragma once

#include <cstdint>

#include "host/host_objects.h"

namespace korcurve {

// Calls the method with the key on object, searching table (the object's own table when
// null) and then its parents.  Returns the method's result, or kMethodNotFound when no
// table in the chain holds the key (nothing is called then).
uint32_t invoke_method(HostObject* object, const MethodTable* table, uint32_t key,
                       int32_t count, OutputCell* cells);

struct TpsSummary {
    int32_t observations;
    int32_t unique_points;
    int32_t big_m;  // dimension of the polynomial space
    int32_t parameters;
    double lambda;
    double smoothing_penalty;
    double rss;
    double trace;
    double sigma2;
    double ss_replication;
};

// Writes the ten-row table "Summary of Tpspline Call".  When the host delivers no root
// object, no output manager or no factoid object, the summary is skipped; nothing else
// depends on it.
void write_tps_summary(const TpsSummary* summary);

}  // namespace korcurve
