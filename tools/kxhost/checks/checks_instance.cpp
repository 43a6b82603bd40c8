// Creation and destruction of node instances and their ports.
#include "checks.h"
#include "node_calls.h"

namespace {

// The ports of the n-th node of a session, as traces name them.
node_contract::PortNames portsOfNode(int n)
{
    // Each node takes four consecutive numbers, and the count runs on through the session, so n
    // starts at 1. For n = 2, first is 4 * 1 + 1 = 5, giving Position#5, N#6, Iterations#7 and
    // Distance#8. This holds only if nodes are created in order and each one registers all four
    // ports.
    const int first = 4 * (n - 1) + 1;
    return {"Position#" + std::to_string(first), "N#" + std::to_string(first + 1),
            "Iterations#" + std::to_string(first + 2), "Distance#" + std::to_string(first + 3)};
}

void checkInstanceRegistrationPorts(CheckContext& c)
{
    PluginSession session;
    // Declared after session, so it is destroyed first, while session still exists, on the early
    // return as well.
    const SessionCloser closer(session);
    if (!c.bringUp(session)) return;
    NodeInstance instance = callCreate(session, standInNodeId(1));
    if (c.expect(instance != nullptr, "create returned null")) {
        expectCalls(c, standInHost().takeCalls(), node_contract::creationCalls("node#1"), "creation calls");
        const auto& events = standInHost().inputEventFuncs;
        // The three functions belong to Position, N and Iterations; Distance is an output and has
        // none. The indexing below is valid only once this size is confirmed.
        if (c.expect(events.size() == 3, "expected 3 input-event functions, got " + std::to_string(events.size()))) {
            c.expect(events[0] == events[1] && events[1] == events[2], "the inputs got different event functions");
            // One call is enough, because the check above compares all three pointers. The null
            // test comes first so that a null function is reported, not called.
            c.expect(events[0] != nullptr && events[0]() == 0, "the input-event function does not return 0");
        }
        callDestroy(session, instance);
    }
}

void checkThirdOperation(CheckContext& c)
{
    PluginSession session;
    const SessionCloser closer(session);
    if (!c.bringUp(session)) return;
    if (c.expect(session.ops.thirdOperation != nullptr, "thirdOperation was not set")) {
        // Repeated so that a function that answers null only the first time still fails.
        for (int call = 0; call < 3; ++call) {
            c.expect(session.ops.thirdOperation() == nullptr, "thirdOperation returned an error text");
        }
        // The calls are taken once after the loop, so the empty list covers all three rounds.
        expectCalls(c, standInHost().takeCalls(), {}, "host calls from thirdOperation");
    }
}

void checkNullHandles(CheckContext& c)
{
    PluginSession session;
    const SessionCloser closer(session);
    if (!c.bringUp(session)) return;
    // Has to be set before callCreate, because creation is when the host hands out the handles.
    standInHost().nullHandleFor = {node_contract::kPositionPort, node_contract::kPowerPort,
                                   node_contract::kIterationsPort, node_contract::kDistancePort};
    NodeInstance instance = callCreate(session, standInNodeId(1));
    if (c.expect(instance != nullptr, "create returned null when the host handed out null handles")) {
        standInHost().takeCalls();
        HostSample sample;
        HostOutputSlot slot;
        // A null Distance handle is still this instance's Distance output.
        callEvaluate(session, instance, sample, nullptr, slot);
        // Exactly one set is required: a module that skips a null output leaves 0, and one that
        // sets it twice gives 2.
        c.expect(slot.setCount.load() == 1, "evaluation for the (null) Distance handle set no value");
        // Drops what evaluation recorded, so the comparison after callDestroy sees destruction
        // calls alone.
        standInHost().takeCalls();
        callDestroy(session, instance);
        expectCalls(c, standInHost().takeCalls(), node_contract::destructionCalls({"null", "null", "null", "null"}),
                    "destruction calls");
    }
}

void checkInstanceDestructionOrder(CheckContext& c)
{
    PluginSession session;
    const SessionCloser closer(session);
    if (!c.bringUp(session)) return;
    NodeInstance first = callCreate(session, standInNodeId(1));
    // Both nodes live before either is destroyed, so a module that kept its handles in one shared
    // place would hand back #5 to #8 for the first node and fail. The creation order also fixes
    // which numbers portsOfNode must give.
    NodeInstance second = callCreate(session, standInNodeId(2));
    if (c.expect(first != nullptr && second != nullptr, "create returned null")) {
        standInHost().takeCalls();
        callDestroy(session, first);
        expectCalls(c, standInHost().takeCalls(), node_contract::destructionCalls(portsOfNode(1)),
                    "destruction of the first node");
        callDestroy(session, second);
        expectCalls(c, standInHost().takeCalls(), node_contract::destructionCalls(portsOfNode(2)),
                    "destruction of the second node");
    }
}

}  // namespace

void addInstanceChecks(std::vector<Check>& checks)
{
    // The description says what the function proves, so the two have to change together.
    checks.push_back({"registration-ports", "instance",
                      "create registers Position (3), N (2), Iterations (2), then Distance (2), all on the "
                      "node's id, the inputs with one event function that returns 0",
                      checkInstanceRegistrationPorts});
    checks.push_back(
        {"instance-third-operation", "instance", "thirdOperation returns null and calls nothing", checkThirdOperation});
    checks.push_back({"instance-null-handles", "instance",
                      "null handles from the host do not stop creation and are handed back at destruction",
                      checkNullHandles});
    checks.push_back({"instance-destruction-order", "instance",
                      "destroy removes Position, N, Iterations, then Distance, each with the handle the host "
                      "gave for it",
                      checkInstanceDestructionOrder});
}
