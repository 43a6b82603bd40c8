// kxhost overshoot MODULE [--power N] [--iterations I] [--points P]
//
// How often a sphere tracer that steps by factor x Distance would step
// through the surface, measured through the plug-in's evaluate.
//
// The points: P points drawn uniformly (seeded, the same on every run and
// platform) from the ball |p| <= 1.75 that holds the fractal for every
// power, kept where 0 < Distance <= 0.02, that is near the surface and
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
#include <atomic>
#include <cmath>
#include <cstdio>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "commands.h"
#include "crash_report.h"
#include "message_text.h"
#include "output_policy.h"
#include "plugin_probe.h"
#include "plugin_session.h"
#include "reference_distance.h"
#include "seeded_random.h"

namespace {

constexpr double kSampleBallRadius = 1.75;
constexpr double kNearSurface = 0.02;
constexpr double kUnknown = 10000.0;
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

struct MeasuredNode {
    const PluginSession* session = nullptr;
    NodeInstance instance = nullptr;
    OutputHandle distanceOutput = nullptr;
    double power = 8.0;
    double iterations = 3.0;
    // The first count of Distance settings other than one that a call
    // made, or -1: judged as eval judges every line.
    std::atomic<int>* wrongSetCount = nullptr;

    double at(double x, double y, double z) const
    {
        const HostSample sample = sampleAt(x, y, z, power, iterations);
        HostOutputSlot slot;
        session->handler.evaluate(instance, accessOf(sample), distanceOutput, valueHandleOf(slot));
        const int count = slot.setCount.load();
        if (count != 1 && wrongSetCount != nullptr) {
            int none = -1;
            wrongSetCount->compare_exchange_strong(none, count);
        }
        return slot.value;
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

bool gradientDescent(const MeasuredNode& node, const Point& p, double direction[3])
{
    const double h = kGradientStep;
    const double dx = node.at(p.x + h, p.y, p.z) - node.at(p.x - h, p.y, p.z);
    const double dy = node.at(p.x, p.y + h, p.z) - node.at(p.x, p.y - h, p.z);
    const double dz = node.at(p.x, p.y, p.z + h) - node.at(p.x, p.y, p.z - h);
    const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
    // A difference across a 10000 says nothing about the direction.
    if (!(length > 0.0) || !std::isfinite(length) || length > kUnknown / 2) return false;
    direction[0] = -dx / length;
    direction[1] = -dy / length;
    direction[2] = -dz / length;
    return true;
}

BallDepths measureBall(const MeasuredNode& node, const Point& p, std::size_t index)
{
    BallDepths depths;
    SeededRandom random(0x9e3779b97f4a7c15ull * (index + 1));
    for (int ray = 0; ray < kRays; ++ray) {
        double u[3];
        if (ray == 0 ? !gradientDescent(node, p, u) : !randomDirection(random, u)) continue;
        for (int j = 1; j <= kRadii; ++j) {
            const double t = p.distance * j / kRadii;
            const double d = node.at(p.x + u[0] * t, p.y + u[1] * t, p.z + u[2] * t);
            if (d < 0.0) depths.atRadii[j] = std::max(depths.atRadii[j], -d);
        }
    }
    for (int j = 2; j <= kRadii; ++j) depths.atRadii[j] = std::max(depths.atRadii[j], depths.atRadii[j - 1]);
    return depths;
}

// The points near the surface, drawn in order from one seeded sequence.
std::vector<Point> pointsNearSurface(const MeasuredNode& node, int count, long long& tries)
{
    std::vector<Point> points;
    SeededRandom random(kPointSeed);
    const long long limit = kTriesPerPoint * count;
    for (tries = 0; tries < limit && static_cast<int>(points.size()) < count; ++tries) {
        const double x = random.uniform(-kSampleBallRadius, kSampleBallRadius);
        const double y = random.uniform(-kSampleBallRadius, kSampleBallRadius);
        const double z = random.uniform(-kSampleBallRadius, kSampleBallRadius);
        if (x * x + y * y + z * z > kSampleBallRadius * kSampleBallRadius) continue;
        const double d = node.at(x, y, z);
        if (d > 0.0 && d <= kNearSurface) points.push_back({x, y, z, d});
    }
    return points;
}

// Each point's ball on its own generator, so the result does not depend on
// how the points are shared among threads.
std::vector<BallDepths> measureBalls(const MeasuredNode& node, const std::vector<Point>& points)
{
    std::vector<BallDepths> depths(points.size());
    const unsigned cores = std::max(1u, std::min(std::thread::hardware_concurrency(), 64u));
    const auto work = [&](unsigned part, unsigned parts) {
        for (std::size_t i = part; i < points.size(); i += parts) depths[i] = measureBall(node, points[i], i);
    };
    std::vector<std::thread> pool;
    for (unsigned part = 1; part < cores; ++part) {
        try {
            pool.emplace_back(work, part, cores);
        } catch (const std::system_error&) {
            break;
        }
    }
    // The parts no thread took are done here.
    const unsigned started = static_cast<unsigned>(pool.size()) + 1;
    for (unsigned part = 0; part < cores; ++part) {
        if (part == 0 || part >= started) work(part, cores);
    }
    for (std::thread& thread : pool) thread.join();
    return depths;
}

} // namespace

int runOvershoot(const OvershootOptions& options, const std::string& selfPath)
{
    const std::string& modulePath = options.modulePath;
    const std::string where = "kxhost: " + pathForMessage(modulePath) + ": ";
    if (refuseStandardStreamsOnPlugin(modulePath, where)) return kExitBadInput;
    PluginSession session;
    if (const int status = openPluginAfterProbe(selfPath, modulePath, where, false, session); status != kExitOk) {
        return status;
    }
    // The node's N and Iterations are connected, as the user gives them.
    standInHost().powerConnected = true;
    standInHost().iterationsConnected = true;
    std::atomic<int> wrongSetCount{-1};
    const auto giveUp = [&](const std::string& message) {
        closePluginSession(session);
        disarmCrashReport();
        std::fprintf(stderr, "%s%s\n", where.c_str(), message.c_str());
        return kExitBadInput;
    };
    MeasuredNode node;
    node.session = &session;
    node.power = options.power;
    node.iterations = options.iterations;
    node.wrongSetCount = &wrongSetCount;
    node.instance = callCreate(session, standInNodeId(1));
    node.distanceOutput = distanceOutputOf(standInNodeId(1));
    if (node.instance == nullptr) return giveUp("create returned null");

    long long tries = 0;
    const std::vector<Point> points = pointsNearSurface(node, options.points, tries);
    if (wrongSetCount.load() >= 0) {
        callDestroy(session, node.instance);
        return giveUp(describeWrongSetCount(wrongSetCount.load()));
    }
    if (static_cast<int>(points.size()) < options.points) {
        char text[160];
        std::snprintf(text, sizeof text, "found only %zu of %d points with 0 < Distance <= %g in %lld tries within |p| <= %g",
                      points.size(), options.points, kNearSurface, tries, kSampleBallRadius);
        callDestroy(session, node.instance);
        return giveUp(text);
    }
    const std::vector<BallDepths> depths = measureBalls(node, points);
    callDestroy(session, node.instance);
    if (wrongSetCount.load() >= 0) return giveUp(describeWrongSetCount(wrongSetCount.load()));
    closePluginSession(session);
    disarmCrashReport();

    std::printf("N %g, Iterations %d: %zu points with 0 < Distance <= %g, each ball sampled on %d rays "
                "(one down the gradient) at %d radii\n",
                referencePower(true, options.power), static_cast<int>(referenceIterationLimit(true, options.iterations)),
                points.size(), kNearSurface, kRays, kRadii);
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
