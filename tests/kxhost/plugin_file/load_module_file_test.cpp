// Drives the built plug-in file the way the host does: load by path, read
// `_mod_descrip`, start up, find the server, activate, create, evaluate,
// destroy, shut down.
#include <gtest/gtest.h>

#include "file_argument_main.h"

#include <cstring>
#include <string>
#include <vector>

#include "module_contract.h"
#include "module_file.h"
#include "significant_digits.h"
#include "stand_in_host.h"

namespace {

std::string modulePath;

using Calls = std::vector<std::string>;

class ModuleFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        resetStandInHost(HandleMode::Fixed, Recording::On);
        std::string error;
        ASSERT_TRUE(openModuleFile(modulePath, module, error)) << modulePath << ": " << error;
    }
    void TearDown() override { closeModuleFile(module); }

    ModuleFile module;
};

TEST_F(ModuleFileTest, RecordAndServerTable)
{
    const ModuleRecord& record = *module.record;
    EXPECT_EQ(record.magic, module_contract::kModuleMagic);
    EXPECT_EQ(record.revision, module_contract::kModuleRevision);
    EXPECT_EQ(record.variant, module_contract::kModuleVariant);
    EXPECT_EQ(record.reserved, 0u);
    // The 4 is only compared as a pointer value; it is not an address to read from.
    EXPECT_EQ(record.startup(), reinterpret_cast<void*>(4));
    ASSERT_NE(record.servers, nullptr);
    EXPECT_STREQ(record.servers[0].className, module_contract::kServerClassName);
    EXPECT_STREQ(record.servers[0].serverName, module_contract::kServerName);
    EXPECT_NE(record.servers[0].activate, nullptr);
    EXPECT_EQ(record.servers[0].extraInfo, nullptr);
    // The table holds one server and then an entry of four nulls that marks its end.
    const ServerEntry& end = record.servers[1];
    EXPECT_TRUE(end.className == nullptr && end.serverName == nullptr && end.activate == nullptr &&
                end.extraInfo == nullptr);
    // Addresses are compared, so findServer must return the entry in the module's own table and
    // not a copy.
    EXPECT_EQ(findServer(record, module_contract::kServerClassName, module_contract::kServerName), &record.servers[0]);
    record.shutdown();
}

TEST_F(ModuleFileTest, FullHostSession)
{
    const ModuleRecord& record = *module.record;
    ASSERT_EQ(record.startup(), reinterpret_cast<void*>(4));
    const ServerEntry* server = findServer(record, module_contract::kServerClassName, module_contract::kServerName);
    ASSERT_NE(server, nullptr);

    InstanceOpsRecord ops{};
    NodeHandlerRecord handler{};
    // Must be set before activate, since create and destroy are read back from ops afterwards.
    handler.instanceOps = &ops;
    // A version one too low is refused with 1 and leaves evaluate null, as it was initialised. The
    // same handler is then activated with the right version, which returns 0.
    EXPECT_EQ(server->activate(module_contract::kActivationVersion - 1, standInGlobalLookup, &handler, nullptr), 1);
    EXPECT_EQ(handler.evaluate, nullptr);
    EXPECT_EQ(server->activate(module_contract::kActivationVersion, standInGlobalLookup, &handler, nullptr), 0);
    // Nothing took the calls after the refused attempt, so this list covers both activations.
    EXPECT_EQ(standInHost().takeCalls(), module_contract::activationLookups(true));
    ASSERT_NE(ops.create, nullptr);
    ASSERT_NE(ops.destroy, nullptr);
    ASSERT_NE(ops.thirdOperation, nullptr);
    ASSERT_NE(handler.evaluate, nullptr);
    EXPECT_EQ(ops.thirdOperation(), nullptr);

    NodeInstance instance = ops.create(nullptr, fixedNodeId());
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(standInHost().takeCalls(), (Calls{
                                             "createInput(node, 3, \"Position\", event)",
                                             "createInput(node, 2, \"N\", event)",
                                             "createInput(node, 2, \"Iterations\", event)",
                                             "createOutput(node, 2, \"Distance\")",
                                         }));
    const auto& events = standInHost().inputEventFuncs;
    ASSERT_EQ(events.size(), 3u);
    EXPECT_TRUE(events[0] == events[1] && events[1] == events[2]) << "one input-event function";
    EXPECT_EQ(events[0](), 0);

    // Recording is off while the samples run, so the list checked after destroy holds only what
    // destroy did.
    standInHost().recording = false;
    const struct {
        double x, y, z;
        bool connected;
        double power, iterations;
        const char* distance;
    } samples[] = {
        {0.5, 0.5, 0.5, false, 0, 0, "0.00332487"},  {0.1, 0.8, 0.3, true, 8, 15.49, "-0.0331243"},
        {0.5, 0.5, 0.5, true, 2.5, 3, "0.00207053"}, {0.0, 0.0, 0.0, false, 0, 0, "10000"},
        {1000, 0, 0, false, 0, 0, "10000"},
    };
    // One flag sets both inputs as connected or not; the unconnected rows leave power and
    // iterations at 0. The distance is compared as text at six significant digits, so "0.00332487"
    // matches despite differences further down.
    for (const auto& s : samples) {
        standInHost().powerConnected = s.connected;
        standInHost().iterationsConnected = s.connected;
        HostSample sample;
        sample.position[0] = s.x;
        sample.position[1] = s.y;
        sample.position[2] = s.z;
        sample.power = s.power;
        sample.iterations = s.iterations;
        HostOutputSlot slot;
        evaluateThrough(handler.evaluate, instance, sample, fixedDistanceOutput(), slot);
        EXPECT_EQ(slot.setCount.load(), 1);
        EXPECT_EQ(roundedTo(slot.value, 6), s.distance) << "(" << s.x << ", " << s.y << ", " << s.z << ")";
        // The same sample is evaluated again for an output other than Distance. Distance must be
        // set exactly once, and this slot not at all.
        HostOutputSlot other;
        evaluateThrough(handler.evaluate, instance, sample, fixedOtherOutput(), other);
        EXPECT_EQ(other.setCount.load(), 0);
    }
    standInHost().recording = true;

    // The instance goes before shutdown, and both before TearDown closes the file, because the
    // functions called here live in the loaded module.
    ops.destroy(instance);
    EXPECT_EQ(standInHost().takeCalls(), (Calls{
                                             "destroyInput(Position)",
                                             "destroyInput(N)",
                                             "destroyInput(Iterations)",
                                             "destroyOutput(Distance)",
                                         }));
    record.shutdown();
}

}  // namespace

int main(int argc, char** argv)
{
    return runTestsOnFile(argc, argv, modulePath, "PLUGIN_FILE");
}
