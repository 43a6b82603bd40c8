#include "module_file.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <sys/stat.h>

#include "module_file_layout.h"
#include "system_reason.h"
#include "utf8_files.h"

namespace {

// Larger than any plug-in file; a bound on what is read into memory.
constexpr long long kLargestModuleFile = 1ll << 30;

// Reads the whole file and checks that nothing the loader maps is missing.
bool checkWholeFile(const std::string& path, std::string& error)
{
#if defined(_WIN32)
    struct _stat64 info;
    if (_wstat64(widenUtf8(path).c_str(), &info) != 0) {
#else
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
#endif
        error = describeErrno(errno);
        return false;
    }
    if ((info.st_mode & S_IFMT) == S_IFDIR) {
        error = "is a folder, not a plug-in file";
        return false;
    }
    if ((info.st_mode & S_IFMT) != S_IFREG) {
        error = "not a regular file";
        return false;
    }
    if (static_cast<long long>(info.st_size) > kLargestModuleFile) {
        error = "too large for a plug-in file (" + std::to_string(static_cast<long long>(info.st_size)) + " bytes)";
        return false;
    }
    std::FILE* file = openUtf8File(path, "rb");
    if (file == nullptr) {
        error = describeErrno(errno);
        return false;
    }
    std::vector<uint8_t> bytes(static_cast<std::size_t>(info.st_size));
    const std::size_t got = bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), file);
    const bool failed = std::ferror(file) != 0;
    const int readError = errno;
    std::fclose(file);
    if (failed) {
        error = "cannot read it (" + describeErrno(readError) + ")";
        return false;
    }
    bytes.resize(got);
    return checkModuleFileLayout(bytes.data(), bytes.size(), error);
}

} // namespace

bool openModuleFile(const std::string& path, ModuleFile& module, std::string& error)
{
    module = ModuleFile{};
    if (!checkWholeFile(path, error)) {
        return false;
    }
#if defined(_WIN32)
    // No error dialog boxes, and the folder of the module first for any
    // DLL it needs, as a host loads plug-ins.
    const UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE library = LoadLibraryExW(widenUtf8(path).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    SetErrorMode(oldMode);
    if (library == nullptr) {
        error = "not a loadable library (" + describeLastWindowsError() + ")";
        return false;
    }
    FARPROC symbol = GetProcAddress(library, "_mod_descrip");
    if (symbol == nullptr) {
        FreeLibrary(library);
        error = "no _mod_descrip export";
        return false;
    }
    module.library = library;
    module.record = reinterpret_cast<const ModuleRecord*>(symbol);
#else
    // A fresh path-like name so that dlopen never searches elsewhere.
    const std::string loadPath = path.find('/') == std::string::npos ? "./" + path : path;
    void* library = dlopen(loadPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* reason = dlerror();
        error = std::string("not a loadable library (") + (reason ? reason : "unknown reason") + ")";
        return false;
    }
    void* symbol = dlsym(library, "_mod_descrip");
    if (symbol == nullptr) {
        dlclose(library);
        error = "no _mod_descrip export";
        return false;
    }
    module.library = library;
    module.record = static_cast<const ModuleRecord*>(symbol);
#endif
    return true;
}

void closeModuleFile(ModuleFile& module)
{
    if (module.library != nullptr) {
#if defined(_WIN32)
        FreeLibrary(static_cast<HMODULE>(module.library));
#else
        dlclose(module.library);
#endif
    }
    module = ModuleFile{};
}

const ServerEntry* findServer(const ModuleRecord& record, const char* className, const char* serverName)
{
    if (record.servers == nullptr) {
        return nullptr;
    }
    // A table without its all-null end would run off; no real module has
    // anywhere near this many servers.
    for (int i = 0; i < 1024; ++i) {
        const ServerEntry& entry = record.servers[i];
        if (entry.className == nullptr && entry.serverName == nullptr && entry.activate == nullptr) {
            return nullptr;
        }
        if (entry.className != nullptr && entry.serverName != nullptr &&
            std::strcmp(entry.className, className) == 0 && std::strcmp(entry.serverName, serverName) == 0) {
            return &entry;
        }
    }
    return nullptr;
}
