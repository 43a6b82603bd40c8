// The conformance checks of `kxhost validate`: every promise the host relies
// on, each under a stable name. A check loads the module afresh, exercises
// one promise, and reports what was expected and what happened.
#pragma once

#include <string>
#include <vector>

#include "plugin_session.h"
#include "traced_calls.h"

struct CheckContext {
    std::string modulePath;
    bool failed = false;
    // kxhost's own means ran out (a thread, memory): the check could not be
    // made, which is no fault of the module's.
    bool systemFailed = false;
    std::string detail;  // the first failure, one line

    // Records a failure unless `ok`; returns `ok` so that callers can stop.
    bool expect(bool ok, const std::string& failure);
    void fail(const std::string& failure) { expect(false, failure); }
    void failSystem(const std::string& reason)
    {
        if (!systemFailed) detail = reason;
        failed = systemFailed = true;
    }

    // Loads, starts and activates the module against a fresh stand-in host
    // (configured beforehand by the caller if need be); fails the check and
    // returns false when that does not work.
    bool bringUp(PluginSession& session);
};

struct Check {
    const char* name;         // kebab-case, stable
    const char* group;        // record, activation, instance, evaluation, concurrency, sweep
    const char* description;  // one sentence: what passing proves
    void (*run)(CheckContext& context);
};

const std::vector<Check>& allChecks();
const Check* findCheck(const std::string& name);

// Shared helpers of the check files.
std::string joinCalls(const std::vector<std::string>& calls);
bool expectCalls(CheckContext& context, const std::vector<std::string>& actual,
                 const std::vector<std::string>& expected, const std::string& what);

void addRecordChecks(std::vector<Check>& checks);
void addActivationChecks(std::vector<Check>& checks);
void addInstanceChecks(std::vector<Check>& checks);
void addEvaluationChecks(std::vector<Check>& checks);
void addConcurrencyChecks(std::vector<Check>& checks);
