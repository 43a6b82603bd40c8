#include "library_floor.h"

#include <cstdlib>

#include "fractal_math.h"
#include "mandelbulb_orbit.h"

namespace {

enum class Function { Pow, Sqrt, Acos, Atan2, Sincos, Log };

struct Recording {
    std::vector<RecordedLibraryCalls::Arguments>* arguments;
    std::vector<Function> functions;
};

// Where RecordingMath writes; one recording at a time per thread.
thread_local Recording* recording = nullptr;

void note(Function function, double a, double b = 0.0)
{
    recording->arguments->push_back({a, b});
    recording->functions.push_back(function);
}

// The estimator's own functions, noting each call on the way: running the
// real orbit with it gives exactly the arguments the estimator uses.
struct RecordingMath {
    static double pow(double base, double exponent)
    {
        note(Function::Pow, base, exponent);
        return PortableMath::pow(base, exponent);
    }
    static double sqrt(double value)
    {
        note(Function::Sqrt, value);
        return PortableMath::sqrt(value);
    }
    static double acos(double value)
    {
        note(Function::Acos, value);
        return PortableMath::acos(value);
    }
    static double atan2(double y, double x)
    {
        note(Function::Atan2, y, x);
        return PortableMath::atan2(y, x);
    }
    static void sincos(double angle, double& sine, double& cosine)
    {
        note(Function::Sincos, angle);
        PortableMath::sincos(angle, sine, cosine);
    }
    static double log(double value)
    {
        note(Function::Log, value);
        return PortableMath::log(value);
    }
};

const Function kStep[] = {Function::Pow,   Function::Sqrt,   Function::Acos,  Function::Pow,
                          Function::Atan2, Function::Sincos, Function::Sincos};

} // namespace

RecordedLibraryCalls recordLibraryCalls(const std::vector<Vector>& points, double power, int32_t limit)
{
    RecordedLibraryCalls calls;
    Recording record{&calls.arguments, {}};
    recording = &record;
    for (const Vector& p : points) {
        const MandelbulbOrbitEnd end = iterateMandelbulbOrbit<RecordingMath>(p, power, limit);
        estimateDistanceFromOrbit<RecordingMath>(end);
        calls.stepsPerPoint.push_back(end.steps);
    }
    recording = nullptr;

    // The replay relies on this order; an estimator that calls differently
    // must be met by a different replay, not measured against a wrong one.
    std::size_t i = 0;
    for (int32_t steps : calls.stepsPerPoint) {
        for (int32_t s = 0; s < steps; ++s)
            for (Function f : kStep)
                if (record.functions[i++] != f) std::abort();
        // log and sqrt of the same r2, in either order: they replay the same.
        for (int k = 0; k < 2; ++k) {
            const Function got = record.functions[i++];
            if (got != Function::Log && got != Function::Sqrt) std::abort();
        }
    }
    return calls;
}

double replayLibraryCalls(const RecordedLibraryCalls& calls)
{
    double sum = 0.0;
    const RecordedLibraryCalls::Arguments* a = calls.arguments.data();
    double sine, cosine;
    for (int32_t steps : calls.stepsPerPoint) {
        for (int32_t s = 0; s < steps; ++s, a += 7) {
            sum += PortableMath::pow(a[0].a, a[0].b);
            sum += PortableMath::sqrt(a[1].a);
            sum += PortableMath::acos(a[2].a);
            sum += PortableMath::pow(a[3].a, a[3].b);
            sum += PortableMath::atan2(a[4].a, a[4].b);
            PortableMath::sincos(a[5].a, sine, cosine);
            sum += sine + cosine;
            PortableMath::sincos(a[6].a, sine, cosine);
            sum += sine + cosine;
        }
        sum += PortableMath::log(a[0].a);
        sum += PortableMath::sqrt(a[1].a);
        a += 2;
    }
    return sum;
}
