// kxhost overshoot MODULE [--power N] [--iterations I] [--points P]
//
// How often a sphere tracer that steps by factor x Distance would step
// through the surface, measured through the plug-in's evaluate.
//
// The points: P points drawn uniformly (seeded, the same on every run and
// platform) from the ball |p| <= 1.75 that holds the fractal for every
// power from 2.5 up, kept where 0 < Distance <= 0.02, that is near the surface and
// outside it.
//
// For each point p with Distance d, the ball of radius f x d around p
// "reaches a point with negative Distance" when one of its sample points
// has a Distance below 0. The sample points lie on 256 rays from p: one
// down the gradient of Distance (central differences 0.004 apart: the
// direction a ray heading for the surface takes), and 255 in random
// directions (seeded per point), each ray sampled at 40 evenly spaced
// radii, d/40, 2d/40, ... d. The ball of factor f holds the radii up to
// f x d, so the five factors share one set of evaluations. A Distance of
// 10000 (the estimate is not finite) counts as unknown, not as negative.
// The depth a ball reaches is -Distance at its deepest sample point (the
// estimate's value, not a true distance). Sampling can miss a thin spike
// of negative Distance, so the counts are a lower bound.
//
// Output: one line for the settings, then for each factor
//   1.0: 73 of 30000 overshoot, deepest 0.0079, mean 0.0013
// where deepest and mean are over the balls that overshoot.
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "bounding_spheres.h"
#include "commands.h"
#include "distance_service.h"
#include "message_text.h"
#include "output_policy.h"
#include "parts_on_threads.h"
#include "plugin_probe.h"
#include "plugin_session.h"
#include "plugin_worker.h"
#include "reference_distance.h"
#include "seeded_random.h"

namespace {

constexpr double kSampleBallRadius = bounding_spheres::kBallRadius;
constexpr double kNearSurface = 0.02;
constexpr int kRays = 256;  // the gradient's and 255 random ones
constexpr int kRadii = 40;
constexpr double kGradientStep = 0.004;
constexpr uint64_t kPointSeed = 0x6b78206f76657273ull;
// Candidates drawn per point asked for before giving up: a field with no
// surface in the ball would otherwise keep kxhost drawing for ever.
constexpr long long kTriesPerPoint = 2000;

struct StepFactor {
    const char* text;
    int radii;  // how many of the sample radii lie within factor x Distance
};
constexpr StepFactor kFactors[] = {
    {"1.0", kRadii}, {"0.9", kRadii * 9 / 10}, {"0.8", kRadii * 8 / 10}, {"0.7", kRadii * 7 / 10}, {"0.5", kRadii / 2}};
static_assert(kRadii % 10 == 0, "every factor's radius is one of the sample radii");

struct Point {
    double x, y, z, distance;
};

// Distance through the worker's distance service, many points at a time.
struct MeasuredNode {
    DistanceService* service = nullptr;
    double power = node_contract::kDefaultPower;
    double iterations = node_contract::kDefaultIterationLimit;
    ServiceFailure failure;
    bool failed = false;

    // Distances of `points` (x, y, z each), in order; false once the
    // service has failed.
    bool at(const std::vector<double>& points, std::vector<double>& distances)
    {
        distances.resize(points.size() / 3);
        if (failed) return false;
        if (points.empty()) return true;
        failed = !service->evaluate(points.data(), distances.size(), power, iterations, 0, distances.data(), failure);
        if (failed) namePoint(points.data(), distances.size());
        return !failed;
    }

    // The distances of the `count` points written at `points` (the
    // service's place for them); null once the service has failed.
    const double* evaluateInPlace(const double* points, std::size_t count)
    {
        if (failed) return nullptr;
        const double* distances = service->evaluateInPlace(count, power, iterations, 0, failure);
        failed = distances == nullptr;
        if (failed) namePoint(points, count);
        return distances;
    }

    // A worker that died at a point: the point goes before the words.
    void namePoint(const double* points, std::size_t count)
    {
        if (failure.workerDied && failure.point >= 0 && static_cast<std::size_t>(failure.point) < count) {
            const double* p = &points[static_cast<std::size_t>(failure.point) * 3];
            char text[128];
            std::snprintf(text, sizeof text, "point (%.17g, %.17g, %.17g): ", p[0], p[1], p[2]);
            failure.what = text + failure.what;
        }
    }
};

// Depth reached by the ball of each radius count 1..kRadii (index 0 unused):
// the largest -Distance among the sample points within that radius, 0 where
// none is negative.
struct BallDepths {
    double atRadii[kRadii + 1] = {};
};

bool randomDirection(SeededRandom& random, double direction[3])
{
    for (int attempt = 0; attempt < 64; ++attempt) {
        const double x = random.uniform(-1.0, 1.0), y = random.uniform(-1.0, 1.0), z = random.uniform(-1.0, 1.0);
        const double squared = x * x + y * y + z * z;
        if (squared > 1e-6 && squared <= 1.0) {
            const double length = std::sqrt(squared);
            direction[0] = x / length;
            direction[1] = y / length;
            direction[2] = z / length;
            return true;
        }
    }
    return false;
}

// The six points of the central differences around p, in the order
// +x, -x, +y, -y, +z, -z.
void addGradientPoints(const Point& p, std::vector<double>& points)
{
    const double h = kGradientStep;
    const double offsets[6][3] = {{h, 0, 0}, {-h, 0, 0}, {0, h, 0}, {0, -h, 0}, {0, 0, h}, {0, 0, -h}};
    for (const auto& offset : offsets) {
        points.push_back(p.x + offset[0]);
        points.push_back(p.y + offset[1]);
        points.push_back(p.z + offset[2]);
    }
}

bool gradientDescent(const double* six, double direction[3])
{
    const double dx = six[0] - six[1];
    const double dy = six[2] - six[3];
    const double dz = six[4] - six[5];
    const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
    // A difference across a 10000 says nothing about the direction.
    if (!(length > 0.0) || !std::isfinite(length) || length > node_contract::kNonFiniteDistance / 2) return false;
    direction[0] = -dx / length;
    direction[1] = -dy / length;
    direction[2] = -dz / length;
    return true;
}

// The directions of ball `index`'s rays (the gradient's first, then the
// seeded random ones; a ray without a direction is left out), given its
// gradient's six Distances. Returns how many there are.
int ballDirections(std::size_t index, const double* six, double directions[kRays][3])
{
    SeededRandom random(0x9e3779b97f4a7c15ull * (index + 1));
    int count = 0;
    for (int ray = 0; ray < kRays; ++ray) {
        if (ray == 0 ? gradientDescent(six, directions[count]) : randomDirection(random, directions[count])) ++count;
    }
    return count;
}

// The sample points of a ball around p on its rays, kRadii a ray, written
// at `out` (x y z each).
void writeBallPoints(const Point& p, const double directions[][3], int rays, double* out)
{
    for (int ray = 0; ray < rays; ++ray) {
        const double* u = directions[ray];
        for (int j = 1; j <= kRadii; ++j) {
            const double t = p.distance * j / kRadii;
            *out++ = p.x + u[0] * t;
            *out++ = p.y + u[1] * t;
            *out++ = p.z + u[2] * t;
        }
    }
}

BallDepths depthsOf(const double* distances, std::size_t count)
{
    BallDepths depths;
    for (std::size_t i = 0; i < count; ++i) {
        const int j = static_cast<int>(i % kRadii) + 1;
        const double d = distances[i];
        if (d < 0.0) depths.atRadii[j] = std::max(depths.atRadii[j], -d);
    }
    for (int j = 2; j <= kRadii; ++j) depths.atRadii[j] = std::max(depths.atRadii[j], depths.atRadii[j - 1]);
    return depths;
}

// The points near the surface, drawn in order from one seeded sequence;
// the candidates are evaluated many at a time and taken in their order.
std::vector<Point> pointsNearSurface(MeasuredNode& node, int count, long long& tries)
{
    constexpr long long kCandidatesAtOnce = 1 << 16;
    std::vector<Point> points;
    SeededRandom random(kPointSeed);
    const long long limit = kTriesPerPoint * count;
    tries = 0;
    long long drawn = 0;
    std::vector<double> candidates;
    std::vector<long long> drawIndex;
    std::vector<double> distances;
    while (drawn < limit && static_cast<int>(points.size()) < count) {
        candidates.clear();
        drawIndex.clear();
        const long long upTo = std::min(limit, drawn + kCandidatesAtOnce);
        for (; drawn < upTo; ++drawn) {
            const double x = random.uniform(-kSampleBallRadius, kSampleBallRadius);
            const double y = random.uniform(-kSampleBallRadius, kSampleBallRadius);
            const double z = random.uniform(-kSampleBallRadius, kSampleBallRadius);
            if (x * x + y * y + z * z > kSampleBallRadius * kSampleBallRadius) continue;
            candidates.push_back(x);
            candidates.push_back(y);
            candidates.push_back(z);
            drawIndex.push_back(drawn);
        }
        if (!node.at(candidates, distances)) return points;
        tries = drawn;
        for (std::size_t i = 0; i < distances.size(); ++i) {
            const double d = distances[i];
            if (d > 0.0 && d <= kNearSurface) {
                points.push_back({candidates[i * 3], candidates[i * 3 + 1], candidates[i * 3 + 2], d});
                if (static_cast<int>(points.size()) == count) {
                    tries = drawIndex[i] + 1;
                    return points;
                }
            }
        }
    }
    return points;
}

// Each point's ball on its own generator: the result does not depend on how
// the points are shared among batches or threads.
std::vector<BallDepths> measureBalls(MeasuredNode& node, const std::vector<Point>& points)
{
    std::vector<BallDepths> depths(points.size());
    std::vector<double> gradientPoints;
    for (const Point& p : points) addGradientPoints(p, gradientPoints);
    std::vector<double> six;
    if (!node.at(gradientPoints, six)) return depths;
    // The sample points of many balls at a time, drawn on kxhost's threads
    // (each ball from its own generator) straight into the worker's shared
    // memory, evaluated on the worker's threads, and judged on kxhost's.
    constexpr std::size_t kBallsAtOnce = 96;
    static_assert(kBallsAtOnce * kRays * kRadii <= kDistanceBatchPoints, "a batch of balls fits the service");
    std::vector<std::array<double[3], kRays>> directions(kBallsAtOnce);
    std::vector<int> rays(kBallsAtOnce);
    std::vector<std::size_t> starts(kBallsAtOnce + 1);
    const unsigned cores = std::max(1u, std::min(std::thread::hardware_concurrency(), 64u));
    const auto inParallel = [&](const auto& part) { runPartsOnThreads(cores, part); };
    // Batch b of balls goes to place b % 2: kxhost draws the next batch and
    // judges the last while the worker evaluates one.
    std::vector<std::size_t> starts2(kBallsAtOnce + 1);
    std::vector<std::size_t>* startsOf[2] = {&starts, &starts2};
    const std::size_t batches = (points.size() + kBallsAtOnce - 1) / kBallsAtOnce;
    // Draws batch b into its place and starts it; false once the service failed.
    const auto prepare = [&](std::size_t b) {
        const std::size_t first = b * kBallsAtOnce, last = std::min(points.size(), first + kBallsAtOnce);
        const int place = static_cast<int>(b % 2);
        std::vector<std::size_t>& at = *startsOf[place];
        inParallel([&](unsigned part) {
            for (std::size_t i = first + part; i < last; i += cores) {
                rays[i - first] = ballDirections(i, &six[i * 6], directions[i - first].data());
            }
        });
        at[0] = 0;
        for (std::size_t i = first; i < last; ++i) {
            at[i - first + 1] = at[i - first] + static_cast<std::size_t>(rays[i - first]) * kRadii;
        }
        const std::size_t count = at[last - first];
        double* in = node.service->pointsInPlace(place, count, node.failure);
        if (in == nullptr) {
            node.failed = true;
            return false;
        }
        inParallel([&](unsigned part) {
            for (std::size_t i = first + part; i < last; i += cores) {
                writeBallPoints(points[i], directions[i - first].data(), rays[i - first], in + at[i - first] * 3);
            }
        });
        if (!node.service->start(place, count, node.power, node.iterations, 0, node.failure)) {
            node.failed = true;
            return false;
        }
        return true;
    };
    // Both places are had before the first batch is with the worker: the
    // shared memory does not move while the worker uses it.
    if (batches > 0 && node.service->pointsInPlace(1, kBallsAtOnce * kRays * kRadii, node.failure) == nullptr) {
        node.failed = true;
        return depths;
    }
    if (batches > 0 && !prepare(0)) return depths;
    for (std::size_t b = 0; b < batches; ++b) {
        const std::size_t first = b * kBallsAtOnce, last = std::min(points.size(), first + kBallsAtOnce);
        const int place = static_cast<int>(b % 2);
        const std::vector<std::size_t>& at = *startsOf[place];
        // The next batch is drawn while the worker evaluates this one.
        if (b + 1 < batches && !prepare(b + 1)) return depths;
        const double* in = node.service->pointsInPlace(place, at[last - first], node.failure);
        const double* distances = node.service->finish(place, node.failure);
        if (distances == nullptr) {
            node.failed = true;
            node.namePoint(in, at[last - first]);
            return depths;
        }
        inParallel([&](unsigned part) {
            for (std::size_t i = first + part; i < last; i += cores) {
                depths[i] = depthsOf(distances + at[i - first], at[i - first + 1] - at[i - first]);
            }
        });
    }
    return depths;
}

}  // namespace

int runOvershoot(const OvershootOptions& options, const std::string& selfPath)
{
    const std::string& modulePath = options.modulePath;
    const std::string where = "kxhost: " + messageText(modulePath, quoting::kPath) + ": ";
    if (refuseStandardStreamsOnPlugin(modulePath, where)) return kExitBadInput;
    PluginWorker worker;
    if (const int status = openPluginWorker(worker, selfPath, modulePath, where, SessionKind::Distances, false,
                                            options.loadTimeoutSeconds);
        status != kExitOk) {
        return status;
    }
    DistanceService service(worker);
    MeasuredNode node;
    node.service = &service;
    node.power = options.power;
    node.iterations = options.iterations;
    // The service's failure: how the worker died and at which point, or a
    // Distance set other than once.
    const auto failed = [&](const std::vector<double>*) {
        const ServiceFailure& failure = node.failure;
        std::fprintf(stderr, "%s%s%s\n", where.c_str(), failure.what.c_str(), quotedWorkerOutput(worker).c_str());
        return failure.systemFailure ? kExitSystemFailure : kExitBadInput;
    };

    long long tries = 0;
    const std::vector<Point> points = pointsNearSurface(node, options.points, tries);
    if (node.failed) return failed(nullptr);
    if (static_cast<int>(points.size()) < options.points) {
        std::fprintf(stderr, "%sfound only %zu of %d points with 0 < Distance <= %g in %lld tries within |p| <= %g\n",
                     where.c_str(), points.size(), options.points, kNearSurface, tries, kSampleBallRadius);
        return kExitBadInput;
    }
    const std::vector<BallDepths> depths = measureBalls(node, points);
    if (node.failed) return failed(nullptr);
    if (const int status = finishPluginWorker(worker, where); status != kExitOk) return status;

    std::printf("N %g, Iterations %d: %zu points with 0 < Distance <= %g, each ball sampled on %d rays "
                "(one down the gradient) at %d radii\n",
                referencePower(true, options.power),
                static_cast<int>(referenceIterationLimit(true, options.iterations)), points.size(), kNearSurface, kRays,
                kRadii);
    for (const StepFactor& factor : kFactors) {
        int overshooting = 0;
        double deepest = 0.0, sum = 0.0;
        for (const BallDepths& ball : depths) {
            const double depth = ball.atRadii[factor.radii];
            if (depth > 0.0) {
                ++overshooting;
                deepest = std::max(deepest, depth);
                sum += depth;
            }
        }
        std::printf("%s: %d of %zu overshoot, deepest %.2g, mean %.2g\n", factor.text, overshooting, points.size(),
                    deepest, overshooting > 0 ? sum / overshooting : 0.0);
    }
    return kExitOk;
}
