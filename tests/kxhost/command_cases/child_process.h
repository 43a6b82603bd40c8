// Runs one command as a child process and collects what it did: its exit
// status (or the signal that ended it), standard output and standard error.
#pragma once

#include <string>
#include <vector>

struct ChildOptions {
    std::string stdinPath;                 // empty: /dev/null
    std::string stdoutPath;                // empty: captured into ChildResult::out
    std::vector<std::string> environment;  // NAME=VALUE, added to this process's own
    double timeoutSeconds = 180;           // then the child's process group is killed
};

struct ChildResult {
    std::string startError;  // why the command did not start; empty if it did
    bool exited = false;     // ended by exit(), not by a signal or the time limit
    int exitStatus = -1;
    int signal = 0;
    bool timedOut = false;  // did not finish within the limit: its group was killed
    double limitSeconds = 0;
    std::string out;
    std::string err;

    bool exitedWith(int status) const { return startError.empty() && exited && exitStatus == status; }
    // "0", "ended by signal 11", "did not finish within 180 s ...", "did not start: ..."
    std::string statusText() const;
};

// Waits for the child and for both of its output streams to close, up to
// the time limit.
ChildResult runChild(const std::vector<std::string>& words, const ChildOptions& options);
