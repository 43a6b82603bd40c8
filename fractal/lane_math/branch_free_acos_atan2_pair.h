/* An orbit step's two angles by the branch-free acos and atan2
   (branch_free_acos.h, branch_free_atan2.h) at once, their divisions
   shared: the same bits as kx_newlib_acos and kx_newlib_atan2. Inline,
   for an estimator's step. */
#ifndef KX_BRANCH_FREE_ACOS_ATAN2_PAIR_H
#define KX_BRANCH_FREE_ACOS_ATAN2_PAIR_H

#include <emmintrin.h>

#include "branch_free_acos.h"
#include "branch_free_atan2.h"
#include "lane_constants.h"
#include "portable_math.h"

/* The rare arguments of kx_acos_atan2_pair, by the scalar functions. */
static __attribute__((noinline, cold, unused)) void kx_arcs_by_scalar(int acos_rare, double cosine, int atan2_rare,
                                                                      double y, double x, double* arc_cosine,
                                                                      double* arc_tangent)
{
    if (acos_rare) *arc_cosine = kx_newlib_acos(cosine);
    if (atan2_rare) *arc_tangent = kx_newlib_atan2(y, x);
}

/* An orbit step's two angles: acos(numerator / denominator) and
   atan2(y, x), with the same bits as kx_newlib_acos of that quotient and
   kx_newlib_atan2. Their five divisions take three instructions: the
   quotient beside y/x, acos's correction c beside atan's reduced
   argument, then acos's p/q. */
static inline void kx_acos_atan2_pair(double numerator, double denominator, double y, double x, double* arc_cosine,
                                      double* arc_tangent)
{
    const struct KxLaneConstants* K = kx_lane_constants();
    const __m128d quotients = _mm_div_pd(_mm_set_pd(y, numerator), _mm_set_pd(x, denominator));
    const double cosine = _mm_cvtsd_f64(quotients);
    const struct KxAcosParts a = kx_acos_begin(K, cosine);
    const struct KxAtan2Parts p = kx_atan2_begin(K, y, x, _mm_unpackhi_pd(quotients, quotients));

    const __m128d shared =
        _mm_div_pd(_mm_unpacklo_pd(a.c_numerator, p.numerator), _mm_unpacklo_pd(a.c_denominator, p.denominator));
    const __m128d r = _mm_div_sd(a.pq, _mm_unpackhi_pd(a.pq, a.pq));
    *arc_cosine = kx_acos_end(K, &a, r, shared);
    *arc_tangent = kx_atan2_end(K, &p, _mm_unpackhi_pd(shared, shared));
    if (a.rare | p.rare) {
        kx_arcs_by_scalar(a.rare, cosine, p.rare, y, x, arc_cosine, arc_tangent);
    }
}

#endif
