// The module's last calls (destroy, shutdown) are bounded: a module that
// hangs in them is named as hanging there, by the limit it was given, not
// as having ended its own process when kxhost ends it; one that ends its
// process there with any status but 0 is named by that status.
//
// last_calls_limit_tests KXHOST FIXTURE
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "distance_service.h"
#include "plugin_worker.h"

namespace {

std::string kxhostPath;
std::string fixturePath;

struct LastCallsCase {
    const char* call;  // empty: a correct module
    const char* deed;
    bool closes;
    const char* what;
};

class LastCalls : public ::testing::TestWithParam<LastCallsCase> {};

void setFixtureEnvironment(const char* name, const char* value)
{
#if defined(_WIN32)
    _putenv_s(name, value);
#else
    if (*value == '\0') {
        unsetenv(name);
    } else {
        setenv(name, value, 1);
    }
#endif
}

TEST_P(LastCalls, AreJudgedByHowTheWorkerEnds)
{
    const LastCallsCase& row = GetParam();
    setFixtureEnvironment("KX_FIXTURE_LAST_CALL", row.call);
    setFixtureEnvironment("KX_FIXTURE_LAST_DEED", row.deed);
    PluginWorker worker;
    std::string error;
    ASSERT_TRUE(worker.start(kxhostPath, error)) << error;
    DistanceService service(worker);
    ServiceFailure failure;
    ASSERT_TRUE(service.open(fixturePath, 60.0, failure)) << failure.what;
    const double point[3] = {0.5, 0.25, 0.125};
    double distance = 0;
    ASSERT_TRUE(service.evaluate(point, 1, 8.0, 10.0, 1, &distance, failure)) << failure.what;
    EXPECT_EQ(service.close(failure, 0.5), row.closes);
    EXPECT_EQ(failure.what, row.what);
    setFixtureEnvironment("KX_FIXTURE_LAST_CALL", "");
    setFixtureEnvironment("KX_FIXTURE_LAST_DEED", "");
}

INSTANTIATE_TEST_SUITE_P(
    Table, LastCalls,
    ::testing::Values(LastCallsCase{"", "", true, ""},
                      LastCallsCase{"shutdown", "hang", false, "did not finish its last calls within 0.5 s (hung?)"},
                      LastCallsCase{"destroy", "hang", false, "did not finish its last calls within 0.5 s (hung?)"},
                      LastCallsCase{"shutdown", "exit3", false, "the plug-in ended the process (exit status 3)"},
                      LastCallsCase{"destroy", "exit3", false, "the plug-in ended the process (exit status 3)"},
                      LastCallsCase{"shutdown", "exit0", true, ""}));

}  // namespace

int main(int argc, char** argv)
{
    // As kxhost does: a worker gone before a frame to it is written is
    // told by the write's error, not by a SIGPIPE that ends this program.
#if !defined(_WIN32)
    std::signal(SIGPIPE, SIG_IGN);
#endif
    ::testing::InitGoogleTest(&argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: last_calls_limit_tests KXHOST FIXTURE\n");
        return 2;
    }
    kxhostPath = argv[1];
    fixturePath = argv[2];
    return RUN_ALL_TESTS();
}
