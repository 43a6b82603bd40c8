/*
 * Collects the checks into one list and gives them the means to report. A check run through its
 * `run` pointer gets a CheckContext, brings the module up with it and passes each comparison
 * through expect(), which keeps the first failure as the result. allChecks() builds the list once,
 * in the order of the add functions, and findCheck() searches it by name.
 */
#include "checks.h"

bool CheckContext::expect(bool ok, const std::string& failure)
{
    // A later failure often follows from the first, so it does not replace `detail`.
    if (!ok && !failed) {
        failed = true;
        detail = failure;
    }
    return ok;
}

bool CheckContext::bringUp(PluginSession& session)
{
    std::string error;
    if (!openPluginSession(modulePath, session, error)) {
        fail(error);
        return false;
    }
    // Drops the calls made while loading and activating, so that a check compares only those it
    // causes itself.
    standInHost().takeCalls();
    return true;
}

std::string joinCalls(const std::vector<std::string>& calls)
{
    std::string text = "[";
    for (std::size_t i = 0; i < calls.size(); ++i) {
        text += (i ? ", " : "") + calls[i];
    }
    return text + "]";
}

bool expectCalls(CheckContext& context, const std::vector<std::string>& actual,
                 const std::vector<std::string>& expected, const std::string& what)
{
    return context.expect(actual == expected,
                          what + ": expected " + joinCalls(expected) + ", got " + joinCalls(actual));
}

const std::vector<Check>& allChecks()
{
    // Built on the first call and not changed afterwards, so the pointers findCheck() hands out
    // stay valid.
    static const std::vector<Check> checks = [] {
        std::vector<Check> all;
        addRecordChecks(all);
        addActivationChecks(all);
        addInstanceChecks(all);
        addEvaluationChecks(all);
        addConcurrencyChecks(all);
        return all;
    }();
    return checks;
}

const Check* findCheck(const std::string& name)
{
    for (const Check& check : allChecks()) {
        if (name == check.name) {
            return &check;
        }
    }
    return nullptr;
}
