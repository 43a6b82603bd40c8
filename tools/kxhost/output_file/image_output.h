// Where preview writes its image and mesh its mesh, as editors and
// compilers write a user's file: into a temporary file beside the output,
// renamed over it only once the file is whole and on the disk, so that a
// run that fails, crashes or is interrupted, or a power cut, leaves the
// earlier file as it was.
// kxhost removes nothing it did not create: a symbolic link stays a link
// (its target is replaced or created), and an output that is no regular
// file (/dev/null, a device, a FIFO) is written in place, never truncated,
// removed or renamed over. What may be written at all is decided first,
// before any work (output_policy.h).
#pragma once

#include <cstdio>
#include <string>

#include "file_identity.h"
#include "output_policy.h"

struct ImageOutput {
    std::string path;           // as given, for messages
    std::string fileKind;       // the plan's words for the file ("image file", "mesh file")
    std::string finalPath;      // the file the image replaces (symbolic links followed)
    std::string temporaryPath;  // kxhost's own file; empty when writing in place
    std::FILE* file = nullptr;  // open for writing
};

// Why opening or finishing failed: the path is unusable (exit status 2),
// or the system failed (a full disk, no descriptors left: exit status 3).
enum class ImageOutputFailure { None, BadPath, System };

// Creates the temporary file (or opens an output written in place), as the
// plan for `path` says: a replaced file's mode and, where the system allows
// it, its owner and group go to the temporary file; a new file gets 0666
// less the umask. On failure returns false with a one-line reason in `error`.
bool openImageOutput(const std::string& path, const OutputPlan& plan, ImageOutput& output, std::string& error,
                     ImageOutputFailure& failure);

// After the image was written and `file` closed: puts the temporary file on
// the disk, renames it over the final one and puts the folder's new entry
// on the disk too. On failure removes the temporary file.
bool commitImageOutput(ImageOutput& output, std::string& error);

// Closes the file if still open and removes the temporary file, if any.
void abandonImageOutput(ImageOutput& output);
