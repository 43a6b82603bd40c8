// Which build of kxhost this is: the version, the commit its sources come
// from, and whether it is the tagged release. Written at every build from
// build_identity.cpp.in (cmake/BuildIdentity.cmake); "unknown" for a build
// from a tree without git.
#pragma once

#include <string>

struct BuildIdentity {
    const char* version;  // "0.2.0"
    const char* commit;   // the short commit hash, or "unknown"
    bool release;         // the tag v<version> at that commit, no uncommitted change
    const char* kind;     // "release", or "not a release build: " and why
};

const BuildIdentity& buildIdentity();

// "kxhost 0.2.0 commit 1a2b3c4 (release)": the line to quote in a report.
std::string versionLine();
