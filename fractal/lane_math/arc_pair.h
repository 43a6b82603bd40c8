/* Our arc cosine and arc tangent (arc_cosine.h, arc_tangent2.h) of one
   orbit step together, ordered for its latency: the same bits as each
   alone. Inline, for the estimator's step. */
#ifndef KX_ARC_PAIR_H
#define KX_ARC_PAIR_H

#include <emmintrin.h>

#include "arc_constants.h"
#include "arc_cosine.h"
#include "arc_tangent2.h"

#ifdef __cplusplus
extern "C" {
#endif

/* acos(numerator / denominator) and atan2(y, x) of one orbit step. The
   arc cosine's quotient and the arc tangent's divisions are separate
   instructions: the arc tangent needs nothing the quotient waits for. */
static inline void kx_arc_pair(double numerator, double denominator, double y, double x, double* arc_cosine,
                               double* arc_tangent)
{
    const struct KxArcConstants* K = kx_arc_constants();
    int outside;
    const __m128d tangent = kx_arc_tangent2_lane(K, _mm_set_sd(y), _mm_set_sd(x), &outside);
    const __m128d cosine = kx_arc_cosine_lane(K, _mm_div_sd(_mm_set_sd(numerator), _mm_set_sd(denominator)));
    *arc_cosine = _mm_cvtsd_f64(cosine);
    *arc_tangent = outside ? kx_arc_tangent2_outside(y, x) : _mm_cvtsd_f64(tangent);
}

#ifdef __cplusplus
}
#endif

#endif
