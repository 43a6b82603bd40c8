/* Helpers for values held two to an SSE2 register, one per 64-bit lane,
   shared by the two-lane math (C) and the estimator (C++). A lane's
   integer (a high word, an exponent, a quadrant) lives in the low 32 bits
   of its 64-bit lane; a test on it becomes a mask over the whole lane with
   kx_lane_mask. */
#ifndef KX_LANES_H
#define KX_LANES_H

#include <emmintrin.h>
#include <stdint.h>

/* Floats enter the lanes through explicit conversions: GCC 12's basic-block
   vectoriser can drop the single-precision rounding of (double)(float)x
   when it packs two such conversions itself. */
static inline __m128d kx_lanes_of_floats(float lane0, float lane1)
{
    return _mm_cvtps_pd(_mm_unpacklo_ps(_mm_set_ss(lane0), _mm_set_ss(lane1)));
}

static inline double kx_lane0(__m128d v)
{
    return _mm_cvtsd_f64(v);
}

static inline double kx_lane1(__m128d v)
{
    return _mm_cvtsd_f64(_mm_unpackhi_pd(v, v));
}

/* The low 32 bits of each lane. */
static inline uint32_t kx_word_lane0(__m128i v)
{
    return (uint32_t)_mm_cvtsi128_si32(v);
}

static inline uint32_t kx_word_lane1(__m128i v)
{
    return (uint32_t)_mm_cvtsi128_si32(_mm_srli_si128(v, 8));
}

static inline __m128i kx_splat_words(int32_t v)
{
    return _mm_set1_epi32(v);
}

/* A mask on the low words of the lanes, over the whole lanes. */
static inline __m128d kx_lane_mask(__m128i low_words_mask)
{
    return _mm_castsi128_pd(_mm_shuffle_epi32(low_words_mask, _MM_SHUFFLE(2, 2, 0, 0)));
}

/* Set where lo <= v < hi, for v in the low words: a mask over the lanes. */
static inline __m128i kx_lanes_within(__m128i v, int32_t lo, int32_t hi)
{
    const __m128i in = _mm_andnot_si128(_mm_cmplt_epi32(v, _mm_set1_epi32(lo)), _mm_cmplt_epi32(v, _mm_set1_epi32(hi)));
    return _mm_shuffle_epi32(in, _MM_SHUFFLE(2, 2, 0, 0));
}

static inline __m128d kx_as_double(__m128i bits)
{
    return _mm_castsi128_pd(bits);
}

static inline __m128i kx_as_bits(__m128d v)
{
    return _mm_castpd_si128(v);
}

static inline __m128d kx_choose(__m128d mask, __m128d if_set, __m128d if_clear)
{
    return _mm_or_pd(_mm_and_pd(mask, if_set), _mm_andnot_pd(mask, if_clear));
}

/* The high word of each lane (sign, exponent, top 20 bits of the
   fraction), in its low word. */
static inline __m128i kx_high_words(__m128d v)
{
    return _mm_srli_epi64(_mm_castpd_si128(v), 32);
}

/* Bits 52 to 63 (sign and biased exponent) of each lane, in its low word. */
static inline __m128i kx_top12(__m128i bits)
{
    return _mm_srli_epi64(bits, 52);
}

/* The biased exponent of each lane, in its low word. */
static inline __m128i kx_biased_exponents(__m128d v)
{
    return _mm_and_si128(kx_top12(_mm_castpd_si128(v)), _mm_set1_epi64x(0x7ff));
}

/* For the single values of the branch-free arcs, which sit in lane 0. */

/* Set where the sign bit of lane 0 is. */
static inline __m128d kx_sign_mask(__m128d v)
{
    return kx_lane_mask(_mm_srai_epi32(kx_high_words(v), 31));
}

static inline uint32_t kx_high_word(__m128d v)
{
    return kx_word_lane0(kx_high_words(v));
}

/* Where the high word of lane 0 is below `limit`, as a mask. */
static inline __m128d kx_high_word_below(__m128d v, uint32_t limit)
{
    return kx_lane_mask(_mm_cmplt_epi32(kx_high_words(v), kx_splat_words((int32_t)limit)));
}

#endif
