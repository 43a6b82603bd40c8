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

std::string system_text(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

// The child's environment, built before fork(): only async-signal-safe
// calls may follow it in the child.
std::vector<std::string> child_environment(const std::vector<std::string>& additions) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry; ++entry) {
        std::string text = *entry;
        bool replaced = false;
        for (const std::string& addition : additions) {
            const std::string name = addition.substr(0, addition.find('=') + 1);
            replaced = replaced || text.compare(0, name.size(), name) == 0;
        }
        if (!replaced) entries.push_back(text);
    }
    entries.insert(entries.end(), additions.begin(), additions.end());
    return entries;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> result;
    for (std::string& text : texts) result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { reset(); }
    int get() const { return fd_; }
    void reset(int fd = -1) {
        if (fd_ >= 0) close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

}  // namespace

std::string ChildResult::status_text() const {
    if (!start_error.empty()) return "did not start: " + start_error;
    if (timed_out) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%g", limit_seconds);
        return std::string("did not finish within ") + seconds + " s (it and its process group were killed)";
    }
    if (!exited) return "ended by signal " + std::to_string(signal);
    return std::to_string(exit_status);
}

ChildResult run_child(const std::vector<std::string>& words, const ChildOptions& options) {
    ChildResult result;
    result.limit_seconds = options.timeout_seconds;
    if (words.empty()) {
        result.start_error = "no command";
        return result;
    }
    const std::string stdin_path = options.stdin_path.empty() ? "/dev/null" : options.stdin_path;
    Descriptor input(open(stdin_path.c_str(), O_RDONLY | O_CLOEXEC));
    if (input.get() < 0) {
        result.start_error = system_text(stdin_path.c_str());
        return result;
    }
    Descriptor output_file;
    if (!options.stdout_path.empty()) {
        output_file.reset(open(options.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
        if (output_file.get() < 0) {
            result.start_error = system_text(options.stdout_path.c_str());
            return result;
        }
    }
    int out_pipe[2];
    int err_pipe[2];
    if (pipe2(out_pipe, O_CLOEXEC) != 0) {
        result.start_error = system_text("pipe");
        return result;
    }
    Descriptor out_read(out_pipe[0]), out_write(out_pipe[1]);
    if (pipe2(err_pipe, O_CLOEXEC) != 0) {
        result.start_error = system_text("pipe");
        return result;
    }
    Descriptor err_read(err_pipe[0]), err_write(err_pipe[1]);

    std::vector<std::string> arguments = words;
    std::vector<std::string> environment = child_environment(options.environment);
    std::vector<char*> argv = pointers(arguments);
    std::vector<char*> envp = pointers(environment);
    const int stdout_target = output_file.get() >= 0 ? output_file.get() : out_write.get();

    const pid_t pid = fork();
    if (pid < 0) {
        result.start_error = system_text("fork");
        return result;
    }
    if (pid == 0) {
        // Its own process group, so that the time limit ends whatever it starts.
        setpgid(0, 0);
        if (dup2(input.get(), 0) < 0 || dup2(stdout_target, 1) < 0 || dup2(err_write.get(), 2) < 0) _exit(127);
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
    setpgid(pid, pid);
    out_write.reset();
    err_write.reset();
    output_file.reset();
    input.reset();

    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(options.timeout_seconds));
    struct Stream {
        Descriptor* fd;
        std::string* text;
    };
    Stream streams[] = {{&out_read, &result.out}, {&err_read, &result.err}};
    while (out_read.get() >= 0 || err_read.get() >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.timed_out = true;
            break;
        }
        pollfd polled[2];
        int count = 0;
        for (const Stream& stream : streams) {
            if (stream.fd->get() >= 0) polled[count++] = {stream.fd->get(), POLLIN, 0};
        }
        const int ready = poll(polled, static_cast<nfds_t>(count), static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (ready < 0 && errno != EINTR) {
            result.start_error = system_text("poll");
            break;
        }
        for (int i = 0; i < count; ++i) {
            if (polled[i].revents == 0) continue;
            for (Stream& stream : streams) {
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
    if (result.timed_out || !result.start_error.empty()) kill(-pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!result.timed_out) {
        result.exited = WIFEXITED(status);
        result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    return result;
}
