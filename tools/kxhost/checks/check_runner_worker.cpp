// Each check in a worker of its own (plugin_worker.h): the worker runs the
// check and sends the result channel's lines on its reply pipe; kxhost
// reads them until the verdict, the worker's end or the time limit, and
// ends the worker and all it started.
#include "check_runner.h"

#include <chrono>
#include <csignal>
#include <cstdio>

#include "check_outcome.h"
#include "exception_names.h"
#include "plugin_worker.h"
#include "result_channel.h"
#include "signal_names.h"
#include "worker_side.h"

namespace {

// The words the check runner has always used for a crash.
std::string crashName(const WorkerEnd& end)
{
    // Two crash forms come in here. An exception code is printed as eight hex digits with its
    // words, if known, in parentheses, so 0xC0000005 starts "exception 0xC0000005"; other ends are
    // taken as signal numbers. The temporary string behind c_str() lives until snprintf returns.
    if (end.how == WorkerEnd::How::Exception) {
        char text[96];
        const std::string words = exceptionDescription(end.code);
        std::snprintf(text, sizeof text, "exception 0x%08lX%s", end.code,
                      words.empty() ? "" : (" (" + words + ")").c_str());
        return text;
    }
    return signalDescriptionInParentheses(static_cast<int>(end.code));
}

}  // namespace

// Goes through fixed stages under one deadline: start the worker, take its hello, send the check,
// read channel lines until a verdict, then stop the worker and word the outcome.
CheckOutcome runCheckInChild(const std::string& selfPath, const std::string& checkName, const std::string& modulePath,
                             bool trace, double timeoutSeconds)
{
    const auto started = std::chrono::steady_clock::now();
    // Counts from the one start time, so a worker that needs 0.3 s to start leaves 1.7 s of a 2 s
    // limit for its check.
    const auto left = [&] {
        return timeoutSeconds - std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    };
    PluginWorker worker;
    std::string error;
    if (!worker.start(selfPath, error)) {
        // Splits "what (reason)" at the first " (". For "no pipe (full)", open is 7 and the size
        // 14, so the reason is the 4 characters from index 9, without the closing parenthesis.
        const std::size_t open = error.find(" (");
        return systemFailureOutcome(open == std::string::npos ? error : error.substr(0, open),
                                    open == std::string::npos ? std::string()
                                                              : error.substr(open + 2, error.size() - open - 3));
    }
    Frame frame;
    PluginWorker::Wait wait = worker.receive(frame, left());
    // No check has been sent yet, so a failure up to here is reported as kxhost's own and not as
    // the module's.
    if (wait != PluginWorker::Wait::Frame || frame.kind != kFrameHello) {
        worker.stop();
        return systemFailureOutcome("could not start a child process for the check",
                                    wait == PluginWorker::Wait::TimedOut ? "it did not answer"
                                                                         : describeWorkerEnd(worker.end()));
    }
    PayloadReader hello(frame.payload);
    const unsigned long workerProcess = static_cast<unsigned long>(hello.u64());
    const std::string token = freshCheckToken();
    PayloadWriter task;
    task.text(checkName).text(modulePath).u32(trace ? 1 : 0).text(token);
    // Switched before the task goes out, so that the check's lines are not awaited as framed
    // replies.
    worker.takeRawReplies();
    ResultChannelReader channel(token, workerProcess);
    bool timedOut = false, ended = false;
    if (worker.send(kFrameCheck, task.bytes())) {
        for (;;) {
            const double remaining = left();
            // Tested on each round, so a worker that keeps sending trace lines cannot stretch the
            // limit.
            if (remaining <= 0) {
                timedOut = true;
                break;
            }
            wait = worker.receive(frame, remaining);
            if (wait == PluginWorker::Wait::Frame) {
                channel.feed(frame.payload.data(), frame.payload.size());
                if (channel.hasVerdict()) break;
                continue;
            }
            if (wait == PluginWorker::Wait::TimedOut)
                timedOut = true;
            else
                ended = true;
            break;
        }
    } else {
        // The task could not be sent, so no verdict is awaited; the result of this last wait of up
        // to one second is dropped.
        worker.receive(frame, 1.0);
        ended = true;
    }
    // The verdict is in, or there will be none: the worker and all it started end here.
    const WorkerEnd end = worker.end();
    worker.stop();
    BoundedTail printed(kOutputTailBytes);
    const std::string output = worker.output();
    printed.append(output.data(), output.size());

    std::string otherwise;
    // After a verdict both flags are false and this text stays empty, unless escaped processes are
    // added below.
    if (timedOut) {
        otherwise = describeTime(timeoutSeconds);
    } else if (ended && end.how == WorkerEnd::How::Exited) {
        otherwise = describeEarlyExit(checkName, end.code);
    } else if (ended) {
        otherwise = "the module crashed: " + crashName(end);
    }
    for (const std::string& escaped : worker.escapedProcesses()) {
        otherwise += otherwise.empty() ? "" : "; ";
        otherwise += "a process it started left its job and was ended: " + escaped;
    }
    CheckOutcome outcome = finishOutcome(channel, printed, otherwise);
    // An escaped process turns a pass into a failure. A check that had already failed keeps its
    // own detail.
    if (outcome.passed && !worker.escapedProcesses().empty()) {
        outcome.passed = false;
        outcome.detail = otherwise;
    }
    return outcome;
}
