// Long runs against the built plug-in file: many create / evaluate /
// destroy cycles, and activations alternating between missing and present
// host tables. Run under LeakSanitizer (the asan preset) or valgrind, it
// shows that nothing leaks or goes wrong over a host's long session.
//
// endurance_tests PLUGIN_FILE [CYCLES]   (CYCLES defaults to 1000000)
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "module_contract.h"
#include "module_file.h"
#include "stand_in_host.h"

namespace {

std::string modulePath;
long cycles = 1000000;

class EnduranceTest : public testing::Test {
protected:
    void SetUp() override
    {
        resetStandInHost(HandleMode::Fixed, Recording::Off);
        std::string error;
        ASSERT_TRUE(openModuleFile(modulePath, module, error)) << modulePath << ": " << error;
        server = findServer(*module.record, module_contract::kServerClassName, module_contract::kServerName);
        ASSERT_NE(server, nullptr);
        handler.instanceOps = &ops;
    }
    void TearDown() override { closeModuleFile(module); }

    ModuleFile module;
    const ServerEntry* server = nullptr;
    InstanceOpsRecord ops{};
    NodeHandlerRecord handler{};
};

TEST_F(EnduranceTest, CreateEvaluateDestroyCycles)
{
    ASSERT_EQ(server->activate(module_contract::kActivationVersion, standInGlobalLookup, &handler, nullptr), 0);
    standInHost().powerConnected = true;
    standInHost().iterationsConnected = true;
    long wrongCounts = 0;
    for (long i = 0; i < cycles; ++i) {
        NodeInstance instance = ops.create(nullptr, fixedNodeId());
        ASSERT_NE(instance, nullptr) << "cycle " << i;
        HostSample sample;
        sample.position[0] = 0.001 * static_cast<double>(i % 1500) - 0.75;
        sample.position[1] = 0.4;
        sample.position[2] = -0.3;
        sample.power = 2.0 + static_cast<double>(i % 13);
        sample.iterations = static_cast<double>(i % 5);
        HostOutputSlot slot;
        evaluateThrough(handler.evaluate, instance, sample, fixedDistanceOutput(), slot);
        wrongCounts += slot.setCount.load() == 1 ? 0 : 1;
        ops.destroy(instance);
    }
    EXPECT_EQ(wrongCounts, 0);
}

TEST_F(EnduranceTest, ActivationsAlternatingMissingAndPresentTables)
{
    const long rounds = cycles / 20 > 1000 ? cycles / 20 : 1000;
    for (long i = 0; i < rounds; ++i) {
        standInHost().servesOutputTable = i % 3 != 1;
        standInHost().servesInputTable = i % 3 != 2;
        const int32_t expected = i % 3 == 0 ? 0 : 2;
        ASSERT_EQ(server->activate(module_contract::kActivationVersion, standInGlobalLookup, &handler, nullptr),
                  expected)
            << "round " << i;
        NodeInstance instance = ops.create(nullptr, fixedNodeId());
        // Creation is refused while a table is missing, and works again
        // once a later activation has found both.
        ASSERT_EQ(instance == nullptr, expected != 0) << "round " << i;
        if (instance != nullptr) {
            HostOutputSlot slot;
            evaluateThrough(handler.evaluate, instance, HostSample{}, fixedDistanceOutput(), slot);
            ops.destroy(instance);
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s [gtest options] PLUGIN_FILE [CYCLES]\n", argv[0]);
        return 2;
    }
    modulePath = argv[1];
    if (argc == 3) cycles = std::atol(argv[2]);
    return RUN_ALL_TESTS();
}
