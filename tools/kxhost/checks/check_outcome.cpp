/*
 * Puts together a check's outcome: a verdict from the channel decides alone, and without one the
 * check counts as not passed, with the caller's reason and the end of the module's output as its
 * detail.
 */
#include "check_outcome.h"

#include <cstdio>

#include "message_text.h"

std::string describeTime(double seconds)
{
    char text[64];
    std::snprintf(text, sizeof text, "did not finish within %g s (hung?)", seconds);
    return text;
}

std::string describeEarlyExit(const std::string& checkName, unsigned long status)
{
    const std::string during = checkName == kLoadProbe ? "loading" : checkName;
    return "the plug-in ended the process during " + during + " (exit status " + std::to_string(status) +
           ") without a verdict";
}

CheckOutcome finishOutcome(const ResultChannelReader& results, const BoundedTail& output, const std::string& otherwise)
{
    CheckOutcome outcome;
    outcome.trace = results.trace();
    outcome.output = output.text();
    if (results.hasVerdict()) {
        outcome.passed = results.kind() == VerdictKind::Pass;
        outcome.systemFailure = results.kind() == VerdictKind::System;
        outcome.detail = results.detail();
        return outcome;
    }
    outcome.detail = otherwise;
    if (!outcome.output.empty()) {
        // The last line or so of it, quoted like any text from the module.
        constexpr std::size_t shown = 160;
        const std::string& all = outcome.output;
        // Of 200 bytes kept, the last 160 are quoted after dots; 100 kept bytes get the dots too
        // if earlier output was dropped. Raising the quoting's bound to the same 160 stops it from
        // cutting this tail at its default 60.
        const bool cut = all.size() > shown || output.dropped() > 0;
        outcome.detail +=
            "; its last output: " + std::string(cut ? "..." : "") +
            messageText(all.size() > shown ? all.substr(all.size() - shown) : all, quoting::kQuotedField.upTo(shown));
    }
    return outcome;
}

CheckOutcome systemFailureOutcome(const std::string& what, const std::string& reason)
{
    CheckOutcome outcome;
    outcome.systemFailure = true;
    outcome.detail = what + " (" + reason + ")";
    return outcome;
}
