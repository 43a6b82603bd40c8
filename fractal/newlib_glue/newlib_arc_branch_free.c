/* The branch-free acos and atan2 of branch_free_arcs.h, and the two at
   once, as functions. */
#include "branch_free_arcs.h"

double kx_newlib_acos_branch_free(double x)
{
    return kx_acos_branch_free(x);
}

double kx_newlib_atan2_branch_free(double y, double x)
{
    return kx_atan2_branch_free(y, x);
}

void kx_newlib_acos_atan2_pair(double numerator, double denominator, double y, double x, double* arc_cosine,
                               double* arc_tangent)
{
    kx_acos_atan2_pair(numerator, denominator, y, x, arc_cosine, arc_tangent);
}
