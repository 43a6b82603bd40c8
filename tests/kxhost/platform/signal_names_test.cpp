// The words kxhost gives a signal, both ways a message puts them.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "signal_names.h"

namespace {

// Checks that a signal number turns into the right message text in both punctuations, and that
// crash signals are told apart from the rest. One table row feeds both wording functions, so the
// two forms cannot drift apart unnoticed. The crash test lists its signals by itself and shares
// nothing with the table.
struct SignalCase {
    int signal;
    const char* afterComma;     // signalDescription
    const char* inParentheses;  // signalDescriptionInParentheses
};

// Rows inside the #if use signals that Windows' <csignal> does not define, so they would not
// compile there. The last three rows hold on every build: a number without a name is printed in
// decimal, sign included, so -1 gives "signal -1" in both forms.
const SignalCase kCases[] = {
    {SIGSEGV, "SIGSEGV, segmentation fault", "SIGSEGV (segmentation fault)"},
    {SIGFPE, "SIGFPE, arithmetic exception", "SIGFPE (arithmetic exception)"},
    {SIGILL, "SIGILL, illegal instruction", "SIGILL (illegal instruction)"},
    {SIGABRT, "SIGABRT, abort", "SIGABRT (abort)"},
    {SIGTERM, "SIGTERM, termination", "SIGTERM (termination)"},
    {SIGINT, "SIGINT, interrupt", "SIGINT (interrupt)"},
#if !defined(_WIN32)
    {SIGBUS, "SIGBUS, bus error", "SIGBUS (bus error)"},
    {SIGSYS, "SIGSYS, bad system call", "SIGSYS (bad system call)"},
    {SIGTRAP, "SIGTRAP, trace or breakpoint trap", "SIGTRAP (trace or breakpoint trap)"},
    {SIGHUP, "SIGHUP, hangup", "SIGHUP (hangup)"},
    {SIGALRM, "SIGALRM, alarm clock", "SIGALRM (alarm clock)"},
    {SIGXCPU, "SIGXCPU, CPU time limit exceeded", "SIGXCPU (CPU time limit exceeded)"},
    {SIGPIPE, "SIGPIPE, broken pipe", "SIGPIPE (broken pipe)"},
    {SIGXFSZ, "SIGXFSZ, file size limit exceeded", "SIGXFSZ (file size limit exceeded)"},
    // A name without words, and signals messages give by number alone.
    {SIGKILL, "SIGKILL", "SIGKILL"},
    {SIGQUIT, "signal 3", "signal 3"},
    {SIGUSR1, "signal 10", "signal 10"},
#endif
    {64, "signal 64", "signal 64"},
    {0, "signal 0", "signal 0"},
    {-1, "signal -1", "signal -1"},
};

TEST(SignalNames, GiveEachSignalItsNameAndWordsExactly)
{
    for (const SignalCase& row : kCases) {
        EXPECT_EQ(signalDescription(row.signal), row.afterComma) << "signal " << row.signal;
        EXPECT_EQ(signalDescriptionInParentheses(row.signal), row.inParentheses) << "signal " << row.signal;
    }
}

// SIGABRT counts as a crash although a program raises it on itself through abort(). Signals that
// ask or force a process to end, such as SIGTERM, SIGINT and SIGKILL, do not count, nor does 0.
TEST(SignalNames, CrashesAreTheSignalsAFaultRaises)
{
    EXPECT_TRUE(isCrashSignal(SIGSEGV));
    EXPECT_TRUE(isCrashSignal(SIGFPE));
    EXPECT_TRUE(isCrashSignal(SIGILL));
    EXPECT_TRUE(isCrashSignal(SIGABRT));
    EXPECT_FALSE(isCrashSignal(SIGTERM));
    EXPECT_FALSE(isCrashSignal(SIGINT));
#if !defined(_WIN32)
    EXPECT_TRUE(isCrashSignal(SIGBUS));
    EXPECT_TRUE(isCrashSignal(SIGTRAP));
    EXPECT_FALSE(isCrashSignal(SIGKILL));
    EXPECT_FALSE(isCrashSignal(SIGPIPE));
#endif
    EXPECT_FALSE(isCrashSignal(0));
}

}  // namespace
