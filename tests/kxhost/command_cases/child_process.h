// Runs one command as a child process and collects what it did: its exit
// status (or the signal that ended it), standard output and standard error.
#pragma once

#include <string>
#include <vector>

struct ChildOptions {
    std::string stdin_path;                // empty: /dev/null
    std::string stdout_path;               // empty: captured into ChildResult::out
    std::vector<std::string> environment;  // NAME=VALUE, added to this process's own
    double timeout_seconds = 180;          // then the child's process group is killed
};

struct ChildResult {
    std::string start_error;  // why the command did not start; empty if it did
    bool exited = false;      // ended by exit(), not by a signal or the time limit
    int exit_status = -1;
    int signal = 0;
    bool timed_out = false;   // did not finish within the limit: its group was killed
    double limit_seconds = 0;
    std::string out;
    std::string err;

    bool exited_with(int status) const { return start_error.empty() && exited && exit_status == status; }
    // "0", "ended by signal 11", "did not finish within 180 s ...", "did not start: ..."
    std::string status_text() const;
};

// Waits for the child and for both of its output streams to close, up to
// the time limit.
ChildResult run_child(const std::vector<std::string>& words, const ChildOptions& options);
