/*
 * Runs a command in its own process group, gathers what it writes to its output streams, and turns
 * the way it ended into a ChildResult. runChild opens the input, the output file and the pipes,
 * builds the argument and environment arrays, forks, polls the pipes until both close or the
 * deadline passes, and then reaps the child. Descriptor objects hold the parent's ends, so an
 * early return closes what was opened. A failed step in the parent sets startError, which
 * statusText reports ahead of all else.
 */
#include "child_process.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

std::string systemText(const char* what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

// The child's environment, built before fork(): only async-signal-safe
// calls may follow it in the child.
std::vector<std::string> childEnvironment(const std::vector<std::string>& additions)
{
    std::vector<std::string> entries;
    for (char** entry = environ; *entry; ++entry) {
        std::string text = *entry;
        bool replaced = false;
        for (const std::string& addition : additions) {
            // The '=' is kept in the name, so the addition A=1 replaces A=0 but leaves AB=0 alone.
            // An addition must hold a '=', or its name is empty and matches every entry.
            const std::string name = addition.substr(0, addition.find('=') + 1);
            replaced = replaced || text.compare(0, name.size(), name) == 0;
        }
        if (!replaced) entries.push_back(text);
    }
    entries.insert(entries.end(), additions.begin(), additions.end());
    return entries;
}

// The result points into texts, which must outlive it and not be resized; execvpe() finds the end
// by the closing null.
std::vector<char*> pointers(std::vector<std::string>& texts)
{
    std::vector<char*> result;
    for (std::string& text : texts) result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

// Owns one descriptor, with -1 for none. Copying is barred because two owners would close the same
// number twice.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { reset(); }
    int get() const { return fd_; }
    void reset(int fd = -1)
    {
        if (fd_ >= 0) close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

}  // namespace

std::string ChildResult::statusText() const
{
    if (!startError.empty()) return "did not start: " + startError;
    // Tested before exited, which stays false after a timeout: the text would otherwise be "ended
    // by signal 0".
    if (timedOut) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%g", limitSeconds);
        return std::string("did not finish within ") + seconds + " s (it and its process group were killed)";
    }
    if (!exited) return "ended by signal " + std::to_string(signal);
    return std::to_string(exitStatus);
}

ChildResult runChild(const std::vector<std::string>& words, const ChildOptions& options)
{
    ChildResult result;
    result.limitSeconds = options.timeoutSeconds;
    if (words.empty()) {
        result.startError = "no command";
        return result;
    }
    const std::string stdinPath = options.stdinPath.empty() ? "/dev/null" : options.stdinPath;
    Descriptor input(open(stdinPath.c_str(), O_RDONLY | O_CLOEXEC));
    if (input.get() < 0) {
        result.startError = systemText(stdinPath.c_str());
        return result;
    }
    Descriptor outputFile;
    if (!options.stdoutPath.empty()) {
        outputFile.reset(open(options.stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
        if (outputFile.get() < 0) {
            result.startError = systemText(options.stdoutPath.c_str());
            return result;
        }
    }
    int outPipe[2];
    int errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0) {
        result.startError = systemText("pipe");
        return result;
    }
    Descriptor outRead(outPipe[0]), outWrite(outPipe[1]);
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        result.startError = systemText("pipe");
        return result;
    }
    Descriptor errRead(errPipe[0]), errWrite(errPipe[1]);

    std::vector<std::string> arguments = words;
    std::vector<std::string> environment = childEnvironment(options.environment);
    std::vector<char*> argv = pointers(arguments);
    std::vector<char*> envp = pointers(environment);
    const int stdoutTarget = outputFile.get() >= 0 ? outputFile.get() : outWrite.get();

    const pid_t pid = fork();
    if (pid < 0) {
        result.startError = systemText("fork");
        return result;
    }
    if (pid == 0) {
        // Its own process group, so that the time limit ends whatever it starts.
        setpgid(0, 0);
        if (dup2(input.get(), 0) < 0 || dup2(stdoutTarget, 1) < 0 || dup2(errWrite.get(), 2) < 0) _exit(127);
        // Returns only on failure; the message then reaches result.err through the pipe and the
        // status is 127, with startError left empty. The program is looked up in this process's
        // PATH, not in one set by envp.
        execvpe(argv[0], argv.data(), envp.data());
        const char* reason = std::strerror(errno);
        const char* prefix = "cannot run ";
        (void)!write(2, prefix, std::strlen(prefix));
        (void)!write(2, argv[0], std::strlen(argv[0]));
        (void)!write(2, ": ", 2);
        (void)!write(2, reason, std::strlen(reason));
        (void)!write(2, "\n", 1);
        _exit(127);
    }
    // Parent and child both set the group, so it exists whichever runs first and kill(-pid) below
    // can reach it.
    setpgid(pid, pid);
    // If the parent kept a write end, read() would never report the end and the loop would run to
    // the time limit.
    outWrite.reset();
    errWrite.reset();
    outputFile.reset();
    input.reset();

    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                               std::chrono::duration<double>(options.timeoutSeconds));
    struct Stream {
        Descriptor* fd;
        std::string* text;
    };
    Stream streams[] = {{&outRead, &result.out}, {&errRead, &result.err}};
    while (outRead.get() >= 0 || errRead.get() >= 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.timedOut = true;
            break;
        }
        pollfd polled[2];
        int count = 0;
        for (const Stream& stream : streams) {
            if (stream.fd->get() >= 0) polled[count++] = {stream.fd->get(), POLLIN, 0};
        }
        // Waiting at most a second at a time keeps a long limit within poll()'s int: with 180000
        // ms left it waits 1000, with 250 left it waits 250.
        const int ready =
            poll(polled, static_cast<nfds_t>(count), static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (ready < 0 && errno != EINTR) {
            result.startError = systemText("poll");
            break;
        }
        for (int i = 0; i < count; ++i) {
            if (polled[i].revents == 0) continue;
            for (Stream& stream : streams) {
                // Matched by descriptor, not by index: once stdout has closed, polled[0] is
                // stderr.
                if (stream.fd->get() != polled[i].fd) continue;
                char buffer[65536];
                const ssize_t got = read(polled[i].fd, buffer, sizeof buffer);
                if (got > 0) {
                    stream.text->append(buffer, static_cast<size_t>(got));
                } else if (got == 0 || errno != EINTR) {
                    stream.fd->reset();
                }
            }
        }
    }
    // A negative number signals the whole group. The child is not reaped yet, so its number cannot
    // have passed to another process.
    if (result.timedOut || !result.startError.empty()) kill(-pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // After a timeout the defaults stay, so exitedWith() is false for any status and the SIGKILL
    // sent above is not reported as the child's own end.
    if (!result.timedOut) {
        result.exited = WIFEXITED(status);
        result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    return result;
}
