// kxhost's exit statuses, and the error a bad argument raises. Every
// error is one line that names the option and says what is wrong with it.
#pragma once

#include <string>

// A bad argument: kxhost prints "kxhost: <message>" and exits with 2.
struct UsageError {
    std::string message;
};

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitBadInput = 2;
// The system failed kxhost: output could not be written, memory or
// threads ran out.
constexpr int kExitSystemFailure = 3;
