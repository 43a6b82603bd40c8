// Activation of the node server: version test, table lookups, and which
// fields of the host's records it writes.
#include <cstring>

#include "checks.h"
#include "guarded_records.h"
#include "module_contract.h"

namespace {

using module_contract::kInputTableLookup;
using module_contract::kOutputTableLookup;

// Loads and starts the module without activating it.
bool loadAndStart(CheckContext& c, PluginSession& session)
{
    // Stops short of activation so that the callers can choose the version, the tables and the
    // fourth argument themselves. A false return means the failure is already recorded in the
    // context.
    std::string error;
    if (!loadPluginFile(c.modulePath, session, error)) {
        c.fail(error);
        return false;
    }
    // Tested before callStartup, so that a module without a startup function fails with a message
    // instead of a call through null.
    if (!c.expect(session.file.record->startup != nullptr, kNullStartup)) {
        closeModuleFile(session.file);
        return false;
    }
    callStartup(session);
    return true;
}

// All the versions are tried in one loaded session, so a refusal must also leave the module able
// to refuse the next one. A failed expectation does not end the loop.
void checkOtherVersions(CheckContext& c)
{
    PluginSession session;
    const SessionCloser closer(session);
    if (!loadAndStart(c, session)) return;
    // Takes both neighbours of the accepted version 4, plus zero, a negative number and 40.
    for (int32_t version : {0, 3, 5, -1, 40}) {
        GuardedRecords records;
        fillWithPattern(records);
        // The copy is taken after the pattern is filled in, so any byte the module writes with a
        // different value shows up in the comparison.
        const GuardedRecords before = records;
        const int32_t result = callActivate(session, version, standInGlobalLookup, &records.handler, nullptr);
        const std::string v = "version " + std::to_string(version);
        c.expect(result == 1, v + ": result " + std::to_string(result) + ", expected 1");
        expectCalls(c, standInHost().takeCalls(), {}, v + ": lookups");
        c.expect(untouched(before, records), v + ": the host's records were changed");
    }
}

// One row of the activation table: which tables the host offers, then the result, the lookups in
// order, and whether the module should have filled in the records.
struct TableCase {
    bool servesOutput;
    bool servesInput;
    int32_t result;
    std::vector<std::string> lookups;
    bool filled;
};

// Loads the module anew for each row, so that no state from an earlier activation can affect the
// result.
void runTableCase(CheckContext& c, const TableCase& t)
{
    PluginSession session;
    const SessionCloser closer(session);
    if (!loadAndStart(c, session)) return;
    standInHost().servesOutputTable = t.servesOutput;
    standInHost().servesInputTable = t.servesInput;
    // Drops whatever was logged during loading and startup; the comparison below must see the
    // activation's lookups alone.
    standInHost().takeCalls();
    GuardedRecords records;
    fillWithPattern(records);
    GuardedRecords expected = records;
    const int32_t result =
        callActivate(session, module_contract::kActivationVersion, standInGlobalLookup, &records.handler, nullptr);
    c.expect(result == t.result, "result " + std::to_string(result) + ", expected " + std::to_string(t.result));
    expectCalls(c, standInHost().takeCalls(), t.lookups, "lookups");
    // A field counts as set when it differs from the fill pattern and is not null. Testing for
    // null alone would pass a field the module never wrote, since the pattern is still there.
    if (t.filled) {
        c.expect(records.ops.create != expected.ops.create && records.ops.create != nullptr, "create not set");
        c.expect(records.ops.destroy != expected.ops.destroy && records.ops.destroy != nullptr, "destroy not set");
        c.expect(records.ops.thirdOperation != expected.ops.thirdOperation && records.ops.thirdOperation != nullptr,
                 "thirdOperation not set");
        c.expect(records.handler.evaluate != expected.handler.evaluate && records.handler.evaluate != nullptr,
                 "evaluate not set");
        // The four permitted writes are copied into the expected records, so the one comparison
        // that follows covers all the other fields.
        expected.ops.create = records.ops.create;
        expected.ops.destroy = records.ops.destroy;
        expected.ops.thirdOperation = records.ops.thirdOperation;
        expected.handler.evaluate = records.handler.evaluate;
        c.expect(untouched(expected, records),
                 "fields other than create, destroy, thirdOperation and evaluate were changed");
    } else {
        c.expect(untouched(expected, records), "the host's records were changed");
    }
    standInHost().servesOutputTable = true;
    standInHost().servesInputTable = true;
}

void checkOutputTableMissing(CheckContext& c)
{
    // The output table is looked up first and its absence ends the activation. The second row
    // takes the input table away as well, and the result and the single lookup must stay the same.
    runTableCase(c, {false, true, 2, {kOutputTableLookup}, false});
    runTableCase(c, {false, false, 2, {kOutputTableLookup}, false});
}

void checkInputTableMissing(CheckContext& c)
{
    // The first lookup succeeds here, so a module that writes its functions before it has both
    // tables is caught by the untouched records.
    runTableCase(c, {true, false, 2, {kOutputTableLookup, kInputTableLookup}, false});
}

void checkBothTables(CheckContext& c)
{
    runTableCase(c, {true, true, 0, {kOutputTableLookup, kInputTableLookup}, true});
}

void checkFourthArgument(CheckContext& c)
{
    PluginSession session;
    const SessionCloser closer(session);
    if (!loadAndStart(c, session)) return;
    // Null, 1 and the highest address are not usable pointers, so a module that reads through this
    // argument is likely to crash. The same session is activated three times, and each activation
    // must make both lookups again.
    for (void* serverData : {static_cast<void*>(nullptr), reinterpret_cast<void*>(0x1),
                             reinterpret_cast<void*>(~static_cast<std::uintptr_t>(0))}) {
        GuardedRecords records;
        fillWithPattern(records);
        const int32_t result = callActivate(session, module_contract::kActivationVersion, standInGlobalLookup,
                                            &records.handler, serverData);
        c.expect(result == 0, "result " + std::to_string(result) + " with a different fourth argument");
        expectCalls(c, standInHost().takeCalls(), {kOutputTableLookup, kInputTableLookup}, "lookups");
    }
}

}  // namespace

void addActivationChecks(std::vector<Check>& checks)
{
    checks.push_back({"activation-other-versions", "activation",
                      "versions other than 4 are refused with 1, with no lookup and the host's records untouched",
                      checkOtherVersions});
    checks.push_back({"activation-output-table-missing", "activation",
                      "without \"NodeOutputFuncs 4\" activation returns 2 after that one lookup, records untouched",
                      checkOutputTableMissing});
    checks.push_back({"activation-input-table-missing", "activation",
                      "without \"NodeInputFuncs 5\" activation returns 2 after both lookups, records untouched",
                      checkInputTableMissing});
    checks.push_back({"activation-both-tables", "activation",
                      "with both tables activation returns 0 after looking up \"NodeOutputFuncs 4\" then "
                      "\"NodeInputFuncs 5\" with 0, writing only create, destroy, thirdOperation and evaluate",
                      checkBothTables});
    checks.push_back({"activation-fourth-argument", "activation",
                      "the fourth activation argument does not change the outcome", checkFourthArgument});
}
