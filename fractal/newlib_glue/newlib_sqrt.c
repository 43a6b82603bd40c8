/* Glue: the square root behind newlib's acos, from the processor. */
double kx_newlib_sqrt(double x);

double kx_newlib_sqrt(double x)
{
    return __builtin_sqrt(x);
}
