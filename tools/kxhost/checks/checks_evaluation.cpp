// Evaluation of Distance: the calls it makes, the input rules, the worked
// values, the replacement of non-finite estimates, and a random sweep.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "checks.h"
#include "node_calls.h"
#include "node_contract.h"
#include "reference_distance.h"
#include "seeded_random.h"

namespace {

using node_contract::kInf;
using node_contract::kNaN;
using node_contract::kNonFiniteDistance;

// Gives the whole sample in failure messages, so that a failing case can be evaluated again by
// hand.
std::string describe(const HostSample& s)
{
    return "(" + formatExactly(s.position[0]) + ", " + formatExactly(s.position[1]) + ", " +
           formatExactly(s.position[2]) + ") N " + formatExactly(s.power) + " Iterations " +
           formatExactly(s.iterations);
}

// The result is compared as text with the worked values, so those must be written as %.6g writes
// them: 0.12345678 becomes "0.123457", and 0.5 stays "0.5" without trailing zeros.
std::string sixDigits(double value)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

// One node with the given connection states, created in a fresh session.
struct NodeUnderTest {
    // Call create() first, then evaluate() as often as needed, then close(). After close() the
    // same object can be created again with other connection states.
    PluginSession session;
    NodeInstance instance = nullptr;
    OutputHandle distance = nullptr;

    bool create(CheckContext& c, bool powerConnected, bool iterationsConnected, bool positionConnected = true)
    {
        // The reset comes first because it would otherwise undo the connection states, and these
        // are set before the module is brought up and can ask for them.
        resetStandInHost(HandleMode::Ports, Recording::On);
        standInHost().powerConnected = powerConnected;
        standInHost().iterationsConnected = iterationsConnected;
        standInHost().positionConnected = positionConnected;
        if (!c.bringUp(session)) return false;
        instance = callCreate(session, standInNodeId(1));
        distance = distanceOutputOf(standInNodeId(1));
        // Drops the calls made by bringing up and creating, so that a later takeCalls() returns
        // only those of evaluation.
        standInHost().takeCalls();
        return c.expect(instance != nullptr, "create returned null");
    }

    // Evaluates Distance; fails unless exactly one value came back.
    bool evaluate(CheckContext& c, const HostSample& sample, double& value)
    {
        // A new slot for each call makes the count start afresh. The value is copied out even when
        // the count is wrong, so callers must look at the return value before they judge it.
        HostOutputSlot slot;
        callEvaluate(session, instance, sample, distance, slot);
        value = slot.value;
        return c.expect(slot.setCount.load() == 1, describe(sample) + ": the value was set " +
                                                       std::to_string(slot.setCount.load()) + " times, expected once");
    }

    void close()
    {
        // Destroying the instance runs the module's code, so it must come before the session is
        // closed. Clearing the pointer keeps a second close() from destroying it twice.
        if (instance != nullptr) callDestroy(session, instance);
        instance = nullptr;
        closePluginSession(session);
    }
};

void checkCallSequence(CheckContext& c)
{
    // The two low bits of the state pick the connections: 0 has neither, 1 Iterations alone, 2 N
    // alone, 3 both.
    for (int state = 0; state < 4; ++state) {
        const bool iterationsConnected = (state & 1) != 0;
        const bool powerConnected = (state & 2) != 0;
        NodeUnderTest node;
        // Position is left unconnected, and the expected calls are built without regard to that:
        // the module must read it all the same.
        if (!node.create(c, powerConnected, iterationsConnected, /*positionConnected*/ false)) return;
        const HostSample sample = sampleAt(0.5, 0.5, 0.5, 2.0, 1.0);
        // The last argument is the exact text of the reference distance, so the comparison of
        // calls covers the value handed over as well as the order.
        const std::vector<std::string> expected = node_contract::evaluationCalls(
            {"Position#1", "N#2", "Iterations#3", "Distance#4"}, iterationsConnected, powerConnected,
            formatExactly(referenceDistance(sample, powerConnected, iterationsConnected)));
        double value;
        // The result is not needed here: a wrong count is already recorded, and the call list is
        // compared either way.
        node.evaluate(c, sample, value);
        expectCalls(c, standInHost().takeCalls(), expected,
                    std::string("Iterations ") + (iterationsConnected ? "connected" : "not connected") + ", N " +
                        (powerConnected ? "connected" : "not connected"));
        node.close();
    }
}

void checkOtherOutput(CheckContext& c)
{
    NodeUnderTest node;
    if (!node.create(c, true, true)) return;
    // The address of a local variable serves as a handle that belongs to no output of the node;
    // null is the second case.
    int otherPort = 0;
    for (OutputHandle other : {reinterpret_cast<OutputHandle>(&otherPort), static_cast<OutputHandle>(nullptr)}) {
        if (other == node.distance) continue;
        HostOutputSlot slot;
        callEvaluate(node.session, node.instance, sampleAt(0.5, 0.5, 0.5, 8, 3), other, slot);
        c.expect(slot.setCount.load() == 0, "a value was handed back for another output");
        expectCalls(c, standInHost().takeCalls(), {}, "host calls for another output");
    }
    node.close();
}

// N is unconnected, so the 0 in the samples must be ignored and the default power used. That
// leaves the iteration limit as the one thing that varies.
void checkIterationBounds(CheckContext& c)
{
    NodeUnderTest node;
    if (!node.create(c, false, true)) return;
    standInHost().recording = false;
    const double* p = node_contract::kIterationsPoint;
    for (const auto& t : node_contract::kIterationRules) {
        const HostSample sample = sampleAt(p[0], p[1], p[2], 0, t.value);
        // The table gives the limit after rounding and holding, for instance 3 for an input of 2.5
        // or 16 for 40. The estimator gets that limit directly, and the values must be equal to
        // the last bit.
        const double expected = mandelbulbDistance({p[0], p[1], p[2]}, node_contract::kDefaultPower, t.limit);
        double value;
        if (node.evaluate(c, sample, value)) {
            c.expect(value == expected, "Iterations " + formatExactly(t.value) + " gave " + formatExactly(value) +
                                            ", expected limit " + std::to_string(t.limit) + ": " +
                                            formatExactly(expected));
        }
    }
    node.close();
}

// The mirror of the iteration check: Iterations is unconnected and stays at its default limit
// while N varies.
void checkPowerBounds(CheckContext& c)
{
    NodeUnderTest node;
    if (!node.create(c, true, false)) return;
    standInHost().recording = false;
    const double* p = node_contract::kPowerPoint;
    for (const auto& t : node_contract::kPowerRules) {
        const HostSample sample = sampleAt(p[0], p[1], p[2], t.value, 0);
        // The power is passed on as the table gives it, unrounded: 8.3 must stay 8.3, while 100
        // would be held to 64. A module that rounds N gives another distance and fails.
        const double expected = mandelbulbDistance({p[0], p[1], p[2]}, t.power, node_contract::kDefaultIterationLimit);
        double value;
        if (node.evaluate(c, sample, value)) {
            c.expect(value == expected, "N " + formatExactly(t.value) + " gave " + formatExactly(value) +
                                            ", expected power " + formatExactly(t.power) + ": " +
                                            formatExactly(expected));
        }
    }
    node.close();
}

void checkWorkedValues(CheckContext& c)
{
    // The rows differ in their connection states, so each gets a node and a session of its own.
    for (const auto& t : node_contract::kWorkedDistances) {
        NodeUnderTest node;
        if (!node.create(c, t.powerConnected, t.iterationsConnected)) return;
        const HostSample sample = sampleAt(t.position[0], t.position[1], t.position[2], t.power, t.iterations);
        double value;
        if (node.evaluate(c, sample, value)) {
            c.expect(sixDigits(value) == t.distance,
                     describe(sample) + ": Distance " + sixDigits(value) + ", expected " + t.distance);
        }
        node.close();
    }
    // These rows are all evaluated with both inputs connected, so one node serves for them. They
    // are compared as doubles and not as six-digit text, which also catches differences in the
    // last digits.
    NodeUnderTest node;
    if (!node.create(c, true, true)) return;
    for (const auto& t : node_contract::kExactDistances) {
        const HostSample sample = sampleAt(t.position[0], t.position[1], t.position[2], t.power, t.iterations);
        double value;
        if (node.evaluate(c, sample, value)) {
            c.expect(value == t.distance, describe(sample) + ": Distance " + formatExactly(value) + ", expected " +
                                              formatExactly(t.distance));
        }
    }
    node.close();
}

void checkNonFiniteReplacement(CheckContext& c)
{
    NodeUnderTest node;
    if (!node.create(c, true, true)) return;
    standInHost().recording = false;
    // The origin is tried with whole and fractional powers and with low and high iteration limits,
    // since the replacement must not depend on which path the estimate takes. A NaN handed back
    // unchanged fails too, as it equals nothing.
    for (double power : {2.0, 8.0, 8.3, 64.0}) {
        for (double iterations : {1.0, 3.0, 16.0}) {
            double value;
            const HostSample sample = sampleAt(0, 0, 0, power, iterations);
            if (node.evaluate(c, sample, value)) {
                c.expect(value == kNonFiniteDistance, describe(sample) + ": Distance " + formatExactly(value) +
                                                          ", expected " + formatExactly(kNonFiniteDistance) +
                                                          " (the estimate is not a number)");
            }
        }
    }
    node.close();
    // The second half runs with neither input connected, so the default power and limit apply. The
    // node was closed just above and is created again with the new states.
    if (!node.create(c, false, false)) return;
    standInHost().recording = false;
    // Besides an ordinary point, these include one far out and positions that are themselves NaN
    // or infinite; each must end in the same replacement value.
    const HostSample defaults[] = {sampleAt(0, 0.7, 0), sampleAt(1000, 0, 0), sampleAt(kNaN, 0, 0),
                                   sampleAt(kInf, -kInf, 0)};
    for (const HostSample& sample : defaults) {
        double value;
        if (node.evaluate(c, sample, value)) {
            c.expect(value == kNonFiniteDistance, describe(sample) + ": Distance " + formatExactly(value) +
                                                      ", expected " + formatExactly(kNonFiniteDistance));
        }
    }
    node.close();
}

// Any double: ordinary values most of the time, but also raw bit patterns
// (subnormals, huge values), not-a-number and infinities. Seeded, so that
// a failure names a reproducible case.
double anyDouble(SeededRandom& random, double scale)
{
    // Of the 16 kinds, one is NaN, one an infinity, one raw bits, and the other 13 give ordinary
    // values. The number of draws depends on the kind, so adding a draw changes all samples after
    // it.
    const uint64_t kind = random.next() % 16;
    if (kind == 0) return kNaN;
    if (kind == 1) return (random.next() & 1) ? kInf : -kInf;
    if (kind == 2) {
        double d;
        const uint64_t bits = random.next();
        // Copying the bytes turns the 64 bits into a double without converting the number and
        // without breaking the aliasing rules.
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    // Stretches the unit value to both sides of zero: 0.75 with a scale of 1.6 gives (1.5 - 1) *
    // 1.6 = 0.8.
    return (random.unit() * 2.0 - 1.0) * scale;
}

void checkRandomSweep(CheckContext& c)
{
    const int samplesPerState = 5000;
    // Four connection states with 5000 samples each make the 20000 of the description. Here bit 0
    // stands for N and bit 1 for Iterations, the reverse of the call sequence check.
    for (int state = 0; state < 4; ++state) {
        const bool powerConnected = (state & 1) != 0;
        const bool iterationsConnected = (state & 2) != 0;
        NodeUnderTest node;
        if (!node.create(c, powerConnected, iterationsConnected)) return;
        standInHost().recording = false;
        // Each state has its own seed, so its samples do not depend on how many were drawn for the
        // states before it.
        SeededRandom random{kRandomSweepSeed + static_cast<uint64_t>(state)};
        // Ends at the first failure. The later states still create their node, but evaluate
        // nothing because the context stays failed.
        for (int i = 0; i < samplesPerState && !c.failed; ++i) {
            // The scales of 70 and 20 reach beyond the upper bounds of 64 and 16, and negative
            // values fall below the lower ones, so the holding of both inputs is exercised along
            // with the estimate.
            const HostSample sample = sampleAt(anyDouble(random, 1.6), anyDouble(random, 1.6), anyDouble(random, 1.6),
                                               anyDouble(random, 70.0), anyDouble(random, 20.0));
            double value;
            if (!node.evaluate(c, sample, value)) break;
            const double expected = referenceDistance(sample, powerConnected, iterationsConnected);
            c.expect(std::isfinite(value), describe(sample) + ": Distance " + formatExactly(value) + " is not finite");
            // Two NaNs count as equal here, but that does not let a NaN pass: the finite test
            // before it has already failed.
            c.expect(value == expected || (std::isnan(value) && std::isnan(expected)),
                     describe(sample) + ": Distance " + formatExactly(value) + ", kxhost's estimator gives " +
                         formatExactly(expected));
        }
        node.close();
    }
}

}  // namespace

void addEvaluationChecks(std::vector<Check>& checks)
{
    checks.push_back({"evaluation-call-sequence", "evaluation",
                      "for each connection state of N and Iterations, evaluation tests and reads Iterations, then "
                      "N, then reads Position, then sets the value once",
                      checkCallSequence});
    checks.push_back({"evaluation-other-output", "evaluation",
                      "evaluation for an output other than Distance makes no call and sets nothing", checkOtherOutput});
    checks.push_back({"evaluation-iterations-bounds", "evaluation",
                      "Iterations is rounded half up and held between 1 and 16 (NaN and negatives give 1)",
                      checkIterationBounds});
    checks.push_back({"evaluation-power-bounds", "evaluation",
                      "N is held between 2 and 64, unrounded (NaN and values below give 2)", checkPowerBounds});
    checks.push_back({"evaluation-worked-values", "evaluation",
                      "Distance matches the worked values to six significant digits, and two to every digit",
                      checkWorkedValues});
    checks.push_back({"evaluation-non-finite-replacement", "evaluation",
                      "estimates that are not finite are handed over as 10000", checkNonFiniteReplacement});
    checks.push_back({"random-sweep", "sweep",
                      "20000 seeded random samples (any doubles, NaN and infinities included) give finite values, "
                      "set once, equal to kxhost's own estimator",
                      checkRandomSweep});
}
