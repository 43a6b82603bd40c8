// main() for test programs that take the file they test as their last
// argument (after GoogleTest's own options).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

// Parses GoogleTest's options, stores the one remaining argument in `path`
// and runs the tests; exit status 2 with a usage line when it is missing.
inline int runTestsOnFile(int argc, char** argv, std::string& path, const char* what)
{
    testing::InitGoogleTest(&argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s [gtest options] %s\n", argv[0], what);
        return 2;
    }
    path = argv[1];
    return RUN_ALL_TESTS();
}
