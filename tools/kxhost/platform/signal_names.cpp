/*
 * Finds a signal's row in kSignals and builds its message text or tests its role; both description
 * functions differ only in the punctuation they hand to describe().
 */
#include "signal_names.h"

namespace {

std::string describe(int signal, const char* open, const char* close)
{
    const SignalRow* row = findSignal(signal);
    // A row with a null name, such as SIGQUIT's, reads the same as a signal without a row.
    if (row == nullptr || row->name == nullptr) return "signal " + std::to_string(signal);
    if (row->words == nullptr) return row->name;
    return std::string(row->name) + open + row->words + close;
}

}  // namespace

const SignalRow* findSignal(int signal)
{
    for (const SignalRow& row : kSignals) {
        if (row.number == signal) return &row;
    }
    return nullptr;
}

bool isCrashSignal(int signal)
{
    const SignalRow* row = findSignal(signal);
    return row != nullptr && row->role == SignalRole::Crash;
}

std::string signalDescription(int signal)
{
    return describe(signal, ", ", "");
}

std::string signalDescriptionInParentheses(int signal)
{
    return describe(signal, " (", ")");
}
