#include "library_floor.h"

#include <cmath>

#include "fractal_math.h"

std::vector<PointCallArguments> recordLibraryCalls(const std::vector<Vector>& points, double power, int32_t limit)
{
    std::vector<PointCallArguments> recorded;
    const double n = power;
    const float h = static_cast<float>(n * 0.5);
    for (const Vector& p : points) {
        PointCallArguments calls;
        double zx = p.x, zy = p.y, zz = p.z;
        float r2 = static_cast<float>((zx * zx + zy * zy) + zz * zz);
        for (int32_t step = 0; step < limit; ++step) {
            StepCallArguments a;
            a.powBase = r2;
            a.powExponent = h;
            a.sqrtArgument = (zx * zx + zy * zy) + zz * zz;
            const float r = static_cast<float>(std::sqrt(a.sqrtArgument));
            a.acosArgument = zy / r;
            const float theta = static_cast<float>(std::acos(a.acosArgument) * n);
            a.powR = r;
            a.powN = n;
            const float rn = static_cast<float>(std::pow(r, n));
            a.atan2Y = zx;
            a.atan2X = zz;
            const float phi = static_cast<float>(std::atan2(zx, zz) * n);
            a.theta = theta;
            a.phi = phi;
            calls.steps.push_back(a);
            const double s = std::sin(static_cast<double>(theta)) * rn;
            zx = std::sin(static_cast<double>(phi)) * s + p.x;
            zy = std::cos(static_cast<double>(theta)) * rn + p.y;
            zz = std::cos(static_cast<double>(phi)) * s + p.z;
            r2 = static_cast<float>((zx * zx + zy * zy) + zz * zz);
            if (r2 > 256.0f) {
                break;
            }
        }
        calls.finalR2 = r2;
        recorded.push_back(calls);
    }
    return recorded;
}

double replayLibraryCalls(const std::vector<PointCallArguments>& calls)
{
    double sum = 0.0;
    for (const PointCallArguments& point : calls) {
        for (const StepCallArguments& a : point.steps) {
            sum += PortableMath::pow(a.powBase, a.powExponent);
            sum += PortableMath::sqrt(a.sqrtArgument);
            sum += PortableMath::acos(a.acosArgument);
            sum += PortableMath::pow(a.powR, a.powN);
            sum += PortableMath::atan2(a.atan2Y, a.atan2X);
            double sine, cosine;
            PortableMath::sincos(a.theta, sine, cosine);
            sum += sine + cosine;
            PortableMath::sincos(a.phi, sine, cosine);
            sum += sine + cosine;
        }
        sum += PortableMath::log(point.finalR2);
        sum += PortableMath::sqrt(point.finalR2);
    }
    return sum;
}
