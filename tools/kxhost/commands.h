// The kxhost commands. Each returns the exit status; a bad argument throws
// UsageError (exit status 2).
#pragma once

#include "command_line.h"

int runValidate(Arguments& arguments, const std::string& selfPath);
int runListChecks(Arguments& arguments);
int runEval(Arguments& arguments);
int runPreview(Arguments& arguments);
