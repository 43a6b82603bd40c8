// kxhost eval MODULE: one Distance per input line.
//
// Input lines are "x y z" (N and Iterations not connected) or
// "x y z N Iterations" (both connected), numbers as strtod reads them
// ("nan" and "inf" included). Blank lines and lines starting with # are
// skipped. Output: one Distance per line, 17 significant digits.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include "commands.h"
#include "distance_service.h"
#include "line_reader.h"
#include "message_text.h"
#include "output_policy.h"
#include "plugin_probe.h"
#include "plugin_session.h"
#include "plugin_worker.h"
#include "system_reason.h"
#include "worker_tasks.h"
#include "wrong_set_count.h"

namespace {

bool endsNumber(char c)
{
    return c == '\0' || c == '\n' || c == ' ' || c == '\t' || c == '\r';
}

// One number at `p`, as strtod reads it; null when there is none or it runs
// into something else. from_chars first: for the plain decimal, "inf" and
// "nan" forms it reads, it gives strtod's value (both round correctly) much
// faster; whatever it does not take ("+1", "0x1p-1", ...) goes to strtod.
const char* parseNumber(const char* p, const char* lineEnd, double& value)
{
    const std::from_chars_result fast = std::from_chars(p, lineEnd, value);
    if (fast.ec == std::errc() && endsNumber(*fast.ptr)) return fast.ptr;
    char* end = nullptr;
    value = std::strtod(p, &end);
    if (end == p || !endsNumber(*end)) return nullptr;
    return end;
}

// Reads up to `maximum` numbers; returns how many, or -1 when something that
// is not a number stands on the line.
int parseNumbers(const std::string& line, double* numbers, int maximum)
{
    int count = 0;
    const char* p = line.c_str();
    const char* lineEnd = p + line.size();
    for (;;) {
        while (*p == ' ' || *p == '\t' || *p == '\r') ++p;
        if (*p == '\0' || *p == '\n') return count;
        if (count == maximum) return -1;
        p = parseNumber(p, lineEnd, numbers[count]);
        if (p == nullptr) return -1;
        ++count;
    }
}

// A write that fails (a full disk, a closed stream, a file-size limit)
// stops the run with the system's reason.
void reportWriteFailure(int errorNumber)
{
    std::fprintf(stderr, "kxhost: standard output: cannot write (%s)\n", describeErrno(errorNumber).c_str());
}

// Answers go out through a buffer of eval's own, written with write(2)
// when full.
class ResultOutput {
public:
    explicit ResultOutput(bool eachLine) : eachLine_(eachLine) {}

    int errorNumber() const { return error_; }

    // flush(), addText() and add() as an exit status: kExitOk, or the
    // failed write reported and kExitSystemFailure.
    int flushed() { return reported(flush()); }
    int addedText(const std::string& text) { return reported(addText(text)); }
    int added(double value) { return reported(add(value)); }

    // %.17g, without printf's cost: to_chars' general format with a
    // precision is specified to give printf's text.
    bool add(double value)
    {
        if (sizeof buffer_ - used_ < kLongestNumber && !flush()) return false;
        const std::to_chars_result written =
            std::to_chars(buffer_ + used_, buffer_ + used_ + kLongestNumber - 1, value, std::chars_format::general, 17);
        *written.ptr = '\n';
        used_ = static_cast<std::size_t>(written.ptr + 1 - buffer_);
        return !eachLine_ || flush();
    }

    // Text as it stands (the trace's lines).
    bool addText(const std::string& text)
    {
        if (text.empty()) return true;
        if (!flush()) return false;
        used_ = 0;
        std::size_t done = 0;
        while (done < text.size()) {
            const long written = writeOut(text.data() + done, text.size() - done);
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) {
                error_ = written < 0 && errno != 0 ? errno : EIO;
                return false;
            }
            done += static_cast<std::size_t>(written);
        }
        return true;
    }

    // Everything held so far; false with errorNumber() when a write fails.
    bool flush()
    {
        std::size_t done = 0;
        while (done < used_) {
            const long written = writeOut(buffer_ + done, used_ - done);
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) {
                error_ = written < 0 && errno != 0 ? errno : EIO;
                return false;
            }
            done += static_cast<std::size_t>(written);
        }
        used_ = 0;
        return true;
    }

private:
    int reported(bool written)
    {
        if (written) return kExitOk;
        reportWriteFailure(error_);
        return kExitSystemFailure;
    }

    static long writeOut(const char* bytes, std::size_t count)
    {
#if defined(_WIN32)
        return _write(1, bytes, static_cast<unsigned>(count));
#else
        return static_cast<long>(write(1, bytes, count));
#endif
    }

    static constexpr std::size_t kLongestNumber = 40;
    char buffer_[1 << 16];
    std::size_t used_ = 0;
    bool eachLine_;
    int error_ = 0;
};

// Lines go to the worker in batches of this many (one with --trace, so
// that each line's trace comes before its answer as it is made).
constexpr std::size_t kEvalBatchLines = 4096;

// One batch of input lines in the worker's shared block, and their line
// numbers for the messages.
class EvalBatch {
public:
    // The batch's part of the shared block begins `offset` bytes in.
    EvalBatch(PluginWorker& worker, std::size_t capacity, std::size_t offset)
        : worker_(worker), capacity_(capacity), offset_(offset)
    {}

    void bind(SharedBlock* block)
    {
        block_ = block;
        char* start = static_cast<char*>(block_->address) + offset_;
        header_ = new (start) EvalBatchHeader;
        in_ = reinterpret_cast<double*>(start + kEvalHeaderBytes);
        lines_.reserve(capacity_);
    }
    bool full() const { return lines_.size() == capacity_; }
    bool empty() const { return lines_.empty(); }

    void add(long lineNumber, const double* numbers, int count)
    {
        double* line = in_ + lines_.size() * kEvalInputDoubles;
        line[0] = numbers[0];
        line[1] = numbers[1];
        line[2] = numbers[2];
        line[3] = count == 5 ? numbers[3] : 0.0;
        line[4] = count == 5 ? numbers[4] : 0.0;
        line[5] = count == 5 ? 1.0 : 0.0;
        lines_.push_back(lineNumber);
    }

    // Hands the batch to the worker; collect() takes its answers.
    void send()
    {
        header_->inFlight.clear();
        header_->completed.store(0);
        PayloadWriter task;
        task.u64(block_->size).u64(block_->ticket).u64(offset_).u64(lines_.size());
        sent_ = worker_.send(kFrameEvaluate, task.bytes());
    }

    // Waits for the batch's answers and writes them. kExitOk, or the line
    // printed and the exit status.
    int collect(ResultOutput& output, const std::string& where, bool trace)
    {
        Frame frame;
        PluginWorker::Wait wait = PluginWorker::Wait::Ended;
        if (sent_) wait = worker_.receive(frame, -1);
        const double* answers = in_ + lines_.size() * kEvalInputDoubles;
        std::size_t answered = 0;
        int wrongCount = -1;
        if (wait == PluginWorker::Wait::Frame && frame.kind == kFrameBatchDone) {
            PayloadReader reply(frame.payload);
            answered = static_cast<std::size_t>(reply.u64());
            wrongCount = static_cast<int>(reply.u32());
            if (answered > lines_.size()) answered = lines_.size();
        } else {
            answered = static_cast<std::size_t>(std::max<std::int64_t>(0, header_->completed.load()));
            if (answered > lines_.size()) answered = lines_.size();
        }
        // Every answer there is, then what went wrong.
        for (std::size_t i = 0; i < answered; ++i) {
            if (trace) {
                if (const int status = output.addedText(worker_.takeTrace()); status != kExitOk) return status;
            }
            if (const int status = output.added(answers[i]); status != kExitOk) return status;
        }
        const bool wrong =
            wait == PluginWorker::Wait::Frame && frame.kind == kFrameBatchDone && answered < lines_.size();
        if (wait == PluginWorker::Wait::Frame && frame.kind == kFrameBatchDone && !wrong) {
            lines_.clear();
            return kExitOk;
        }
        if (trace) {
            if (const int status = output.addedText(worker_.takeTrace()); status != kExitOk) return status;
        }
        if (const int status = output.flushed(); status != kExitOk) return status;
        if (wrong) {
            std::fprintf(stderr, "%sline %ld: %s\n", where.c_str(), lines_[answered],
                         describeWrongSetCount(wrongCount).c_str());
            return kExitBadInput;
        }
        if (wait == PluginWorker::Wait::Frame) {
            std::fprintf(stderr, "%s%s\n", where.c_str(), frame.payload.c_str());
            return frame.kind == kFrameSystem ? kExitSystemFailure : kExitBadInput;
        }
        ServiceFailure failure;
        describeWorkerFailure(worker_, wait, failure);
        const std::int64_t item = header_->inFlight.failedItem();
        const std::size_t at = item >= 0 ? static_cast<std::size_t>(item) : answered;
        if (at < lines_.size()) {
            std::fprintf(stderr, "%sline %ld: %s%s\n", where.c_str(), lines_[at], failure.what.c_str(),
                         quotedWorkerOutput(worker_).c_str());
        } else {
            std::fprintf(stderr, "%s%s%s\n", where.c_str(), failure.what.c_str(), quotedWorkerOutput(worker_).c_str());
        }
        return kExitBadInput;
    }

private:
    PluginWorker& worker_;
    std::size_t capacity_;
    std::size_t offset_;
    bool sent_ = false;
    SharedBlock* block_ = nullptr;
    EvalBatchHeader* header_ = nullptr;
    double* in_ = nullptr;
    std::vector<long> lines_;
};

// The two batches in turn: kxhost reads and parses one while the worker
// evaluates the other. Each call returns kExitOk, or the line printed and
// the exit status.
class EvalPipeline {
public:
    EvalPipeline(PluginWorker& worker, ResultOutput& output, const std::string& where, bool trace)
        : worker_(worker), output_(output), where_(where), trace_(trace),
          capacity_(trace ? 1 : kEvalBatchLines), batches_{EvalBatch(worker, capacity_, 0),
                                                           EvalBatch(worker, capacity_, evalBlockBytes(capacity_))}
    {}

    // The batches' shared block; false with the system's reason.
    bool bind(std::string& error)
    {
        SharedBlock* block = worker_.shared(2 * evalBlockBytes(capacity_), error);
        if (block == nullptr) return false;
        batches_[0].bind(block);
        batches_[1].bind(block);
        return true;
    }

    int add(long lineNumber, const double* numbers, int count)
    {
        batches_[filling_].add(lineNumber, numbers, count);
        return batches_[filling_].full() ? dispatch() : kExitOk;
    }

    // The answers to every line added so far.
    int answerPending()
    {
        if (!batches_[filling_].empty()) {
            if (const int status = dispatch(); status != kExitOk) return status;
        }
        if (!inFlight_) return kExitOk;
        inFlight_ = false;
        return batches_[1 - filling_].collect(output_, where_, trace_);
    }

private:
    // Sends the batch being filled, then writes the answers of the one
    // before it.
    int dispatch()
    {
        batches_[filling_].send();
        const int other = 1 - filling_;
        int status = kExitOk;
        if (inFlight_) status = batches_[other].collect(output_, where_, trace_);
        inFlight_ = true;
        filling_ = other;
        return status;
    }

    PluginWorker& worker_;
    ResultOutput& output_;
    const std::string& where_;
    bool trace_;
    std::size_t capacity_;
    EvalBatch batches_[2];
    int filling_ = 0;
    bool inFlight_ = false;  // batches_[1 - filling_] is with the worker
};

// A line that stops the run: the answers to the lines before it go out
// first, then `message` (a whole line) on standard error.
int stopAtLine(EvalPipeline& pipeline, ResultOutput& output, const std::string& message)
{
    if (const int status = pipeline.answerPending(); status != kExitOk) return status;
    if (const int status = output.flushed(); status != kExitOk) return status;
    std::fputs(message.c_str(), stderr);
    return kExitBadInput;
}

std::string inputLine(long lineNumber)
{
    return "kxhost: standard input line " + std::to_string(lineNumber) + ": ";
}

// Standard input to its end, or to the line that stops the run, and every
// answer written out.
int evaluateInput(EvalPipeline& pipeline, ResultOutput& output)
{
    LineReader input(stdin);
    std::string line;
    long lineNumber = 0;
    while (input.next(line)) {
        ++lineNumber;
        if (input.tooLong()) {
            return stopAtLine(pipeline, output,
                              inputLine(lineNumber) + "longer than " + std::to_string(LineReader::kLongestLine) +
                                  " bytes\n");
        }
        const std::size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#') continue;

        double numbers[5];
        // The parser stops at a NUL as at the end of the text, so a line
        // with one inside is refused here, not read in part.
        const int count = line.find('\0') == std::string::npos ? parseNumbers(line, numbers, 5) : -1;
        if (count != 3 && count != 5) {
            return stopAtLine(pipeline, output,
                              inputLine(lineNumber) + "expected \"x y z\" or \"x y z N Iterations\", got " +
                                  messageText(line, quoting::kQuotedField) + "\n");
        }
        if (const int status = pipeline.add(lineNumber, numbers, count); status != kExitOk) return status;
    }
    if (const int status = pipeline.answerPending(); status != kExitOk) return status;
    if (input.failed()) {
        if (const int status = output.flushed(); status != kExitOk) return status;
        std::fprintf(stderr, "kxhost: standard input: cannot read line %ld (%s)\n", lineNumber + 1,
                     describeErrno(input.errorNumber()).c_str());
        return kExitBadInput;
    }
    return output.flushed();
}

}  // namespace

int runEval(const EvalOptions& options, const std::string& selfPath)
{
    const std::string& modulePath = options.modulePath;
    const std::string where = "kxhost: " + messageText(modulePath, quoting::kPath) + ": ";

    // The answers would overwrite the library that is loaded to give them.
    if (refuseStandardStreamsOnPlugin(modulePath, where)) return kExitBadInput;
    PluginWorker worker;
    if (const int status = openPluginWorker(worker, selfPath, modulePath, where, SessionKind::Eval, options.trace,
                                            options.loadTimeoutSeconds);
        status != kExitOk) {
        return status;
    }
    static ResultOutput output(options.trace);
    EvalPipeline pipeline(worker, output, where, options.trace);
    std::string error;
    if (!pipeline.bind(error)) {
        std::fprintf(stderr, "%s%s\n", where.c_str(), error.c_str());
        return kExitSystemFailure;
    }
    int status = evaluateInput(pipeline, output);
    if (worker.end().how == WorkerEnd::How::Running) {
        // The module's last calls (destroy, shutdown, its destructors) are
        // judged too, after every answer.
        const int finished = finishPluginWorker(worker, where, options.trace);
        if (status == kExitOk) status = finished;
    }
    return status;
}
