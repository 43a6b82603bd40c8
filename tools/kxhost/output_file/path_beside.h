// Where kxhost puts a file of its own beside a user's file (the temporary
// file an output goes into, a scratch file): in the same folder, so on the
// same file system, named after it with a leading dot.
#pragma once

#include <cstddef>
#include <string>

// The folder of `path` ("." for a bare name, "/" for a name at the root)
// and its last name; on Windows either slash separates.
std::string folderOf(const std::string& path);
std::string nameOf(const std::string& path);

// The path in the folder of `path`, named "." + its name + `suffix`, the
// name cut as temporaryFileName() cuts it to fit in `nameLimit` bytes
// (kWholeName: never cut).
constexpr std::size_t kWholeName = static_cast<std::size_t>(-1);
std::string pathBeside(const std::string& path, const std::string& suffix, std::size_t nameLimit);

// The longest name the folder of `path` takes, for a name beside it: in
// bytes as the folder's file system says (255 where it does not say), on
// Windows 255 UTF-16 units.
std::size_t nameLimitBeside(const std::string& path);

#if defined(_WIN32)
// `tag` + this process's id + "-" + a number that grows at every call: a
// name no other kxhost and no earlier call of this one uses.
std::string uniqueSuffix(const std::string& tag);
#endif
