// Where preview writes its image, as editors and compilers write a user's
// file: into a temporary file beside the output, renamed over it only once
// the image is whole, so that a render that fails, crashes or is
// interrupted leaves the earlier file as it was. kxhost removes nothing it
// did not create: a symbolic link stays a link (its target is replaced), and
// an output that is no regular file (/dev/null, a device, a FIFO) is written
// in place, never truncated, removed or renamed over.
#pragma once

#include <cstdio>
#include <string>

struct ImageOutput {
    std::string path;           // as given, for messages
    std::string finalPath;      // the file the image replaces (symbolic links followed)
    std::string temporaryPath;  // kxhost's own file; empty when writing in place
    std::FILE* file = nullptr;  // open for writing
};

// Why opening or finishing failed: the path is unusable (exit status 2),
// or the system failed (a full disk, no descriptors left: exit status 3).
enum class ImageOutputFailure { None, BadPath, System };

// Creates the temporary file (or opens a non-regular output in place).
// On failure returns false with a one-line reason in `error`.
bool openImageOutput(const std::string& path, ImageOutput& output, std::string& error, ImageOutputFailure& failure);

// After the image was written and `file` closed: renames the temporary
// file over the final one. On failure removes the temporary file.
bool commitImageOutput(ImageOutput& output, std::string& error);

// Closes the file if still open and removes the temporary file, if any.
void abandonImageOutput(ImageOutput& output);

// Whether the path names an existing file that is not a regular file (a
// device, a FIFO, a folder), symbolic links followed: openImageOutput writes
// a device or FIFO in place and refuses a folder, under any name.
bool isExistingNonRegularFile(const std::string& path);

// Whether both paths name one file (device and inode, or volume and file
// index): a hard link or a symbolic link under another name is the same
// file. False when either does not exist.
bool isSameFile(const std::string& a, const std::string& b);
