// Whether two names, or one of kxhost's standard streams and a name, are
// one file: the same device and inode on POSIX, the same volume and file
// index on Windows. A hard link, or a symbolic link under another name, is
// the same file; a pipe, a terminal or a console is no named file's.
#pragma once

#include <string>

// False when either does not exist.
bool isSameFile(const std::string& a, const std::string& b);

enum class StandardStream { Output, Error };

// Whether the stream (descriptor 1 or 2; the standard handle on Windows) is
// the file at `path`, as in `kxhost eval p.p >> p.p`. False when the path
// does not exist or the stream is no file.
bool standardStreamIsFile(StandardStream stream, const std::string& path);
