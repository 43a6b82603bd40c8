/* The branch-free acos and atan2 of branch_free_arcs.h as functions. */
#include "branch_free_arcs.h"

double kx_newlib_acos_branch_free(double x)
{
    return kx_acos_branch_free(x);
}

double kx_newlib_atan2_branch_free(double y, double x)
{
    return kx_atan2_branch_free(y, x);
}
