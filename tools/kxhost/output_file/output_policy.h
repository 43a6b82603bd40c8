// What kxhost may write, decided before any work: every file a user names
// is precious, and the plug-in file is never written.
//
// An output kxhost writes is either a new file, a regular file it replaces
// (through a temporary file beside it, renamed over it when whole), or a
// device or FIFO it writes in place. It refuses, with the reason, an output
// it could not finish: a folder, a socket, a device it cannot write (on
// Windows every device but NUL), a name longer than the folder allows, a
// file the user could not write in place (a read-only file, on Windows the
// read-only attribute), one in a folder the user cannot write, one in a
// sticky folder that belongs to someone else, and the plug-in file under
// any name. A symbolic link is followed to its target, also when the target
// does not exist yet, so that the link stays a link (not one of another
// user's in a sticky folder such as /tmp, as the kernel does not either).
#pragma once

#include <string>

// Which of kxhost's standard streams, if any, is the plug-in file
// (`kxhost eval p.p >> p.p`): nothing kxhost prints may go there. Every
// command that takes a plug-in file asks before any work.
enum class StreamOnPlugin { None, StandardOutput, StandardError };
StreamOnPlugin standardStreamOnPlugin(const std::string& modulePath);

// The refusal's words for the plug-in file's path ("is also standard
// output; kxhost writes nothing into the plug-in file").
std::string describeStreamOnPlugin(StreamOnPlugin stream);

// For a command that prints lines: true when a standard stream is the
// plug-in file, after saying so as `where` + the refusal on standard error
// (unless standard error is the file itself: then nothing is said at all).
bool refuseStandardStreamsOnPlugin(const std::string& modulePath, const std::string& where);

enum class OutputWay {
    Create,   // a new file, under its name once whole
    Replace,  // an existing regular file, replaced once the new one is whole
    InPlace,  // a device or FIFO (/dev/null, NUL), written as it is
};

struct OutputPlan {
    OutputWay way = OutputWay::Create;
    std::string fileKind;           // the words messages name the file with: "image file", "mesh file"
    std::string finalPath;          // the file written: symbolic links followed
    bool isStandardOutput = false;  // the output is kxhost's own standard output (/dev/stdout)
    // What a replaced file keeps (POSIX); a new file gets 0666 less the umask.
    unsigned mode = 0;
    long owner = -1;
    long group = -1;
};

// Decides how the output at `path` is written, for a run with the plug-in
// at `modulePath`; false with a one-line reason in `error` when the output
// must be refused (exit status 2). `fileKind` is what the output is to the
// user ("image file", "mesh file"): "cannot create the mesh file (...)".
bool planOutputFile(const std::string& path, const std::string& modulePath, const std::string& fileKind,
                    OutputPlan& plan, std::string& error);

// What the file holds, for the messages about its contents: "image" for an
// "image file", "mesh" for a "mesh file".
std::string contentsOf(const std::string& fileKind);

// The name of a temporary file beside `finalName` (a file name without its
// folder): "." + finalName + suffix, with finalName cut, at a character's
// boundary, so that the whole fits within `nameLimit` bytes.
std::string temporaryFileName(const std::string& finalName, const std::string& suffix, std::size_t nameLimit);
