/* Double-double arithmetic on scalars: a value as the unevaluated sum
   hi + lo of two doubles (about 106 significant bits). The slow path of
   the correctly rounded sine and cosine (two_lane_sincos_rounded.h)
   computes in it. Every operation is a double operation rounded on its
   own: the error-free sums and products need the build's
   -ffp-contract=off. */
#ifndef KX_DOUBLE_DOUBLE_H
#define KX_DOUBLE_DOUBLE_H

#ifdef __cplusplus
extern "C" {
#endif

struct KxDoubleDouble {
    double hi, lo;
};

static inline struct KxDoubleDouble kx_dd_fast_two_sum(double a, double b)
{
    /* |a| >= |b| or a == 0 */
    const double s = a + b;
    const struct KxDoubleDouble r = {s, b - (s - a)};
    return r;
}

static inline struct KxDoubleDouble kx_dd_two_sum(double a, double b)
{
    const double s = a + b;
    const double bb = s - a;
    const struct KxDoubleDouble r = {s, (a - (s - bb)) + (b - bb)};
    return r;
}

static inline void kx_dd_split(double a, double* high, double* low)
{
    const double c = 0x1.0000002p27 * a;
    *high = c - (c - a);
    *low = a - *high;
}

static inline struct KxDoubleDouble kx_dd_two_product(double a, double b)
{
    double ah, al, bh, bl;
    kx_dd_split(a, &ah, &al);
    kx_dd_split(b, &bh, &bl);
    const double p = a * b;
    const struct KxDoubleDouble r = {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
    return r;
}

static inline struct KxDoubleDouble kx_dd_add(struct KxDoubleDouble a, struct KxDoubleDouble b)
{
    struct KxDoubleDouble s = kx_dd_two_sum(a.hi, b.hi);
    const struct KxDoubleDouble t = kx_dd_two_sum(a.lo, b.lo);
    s.lo += t.hi;
    s = kx_dd_fast_two_sum(s.hi, s.lo);
    s.lo += t.lo;
    return kx_dd_fast_two_sum(s.hi, s.lo);
}

static inline struct KxDoubleDouble kx_dd_mul(struct KxDoubleDouble a, struct KxDoubleDouble b)
{
    struct KxDoubleDouble p = kx_dd_two_product(a.hi, b.hi);
    p.lo += a.hi * b.lo + a.lo * b.hi;
    return kx_dd_fast_two_sum(p.hi, p.lo);
}

#ifdef __cplusplus
}
#endif

#endif
