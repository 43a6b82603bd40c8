#include "module_file.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>
#endif

#include <sys/stat.h>

#include "module_file_layout.h"
#include "module_imports.h"
#include "system_reason.h"
#include "utf8_files.h"
#include "windows_device_names.h"

namespace {

#if defined(_WIN32)
bool readAt(void* context, uint64_t offset, void* out, std::size_t length)
{
    std::FILE* file = static_cast<std::FILE*>(context);
    return _fseeki64(file, static_cast<long long>(offset), SEEK_SET) == 0 && std::fread(out, 1, length, file) == length;
}
#else
bool readAt(void* context, uint64_t offset, void* out, std::size_t length)
{
    const int descriptor = *static_cast<int*>(context);
    std::size_t done = 0;
    while (done < length) {
        const ssize_t got =
            pread(descriptor, static_cast<char*>(out) + done, length - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}
#endif

// Checks that the path names a regular file and that nothing the loader
// maps is missing from it, reading only its headers.
bool checkFileLayout(const std::string& path, std::string& error)
{
    // Asked of the path before anything opens it: opening a FIFO for
    // reading waits for a writer, possibly for ever.
#if defined(_WIN32)
    // A device's name opens the device in any folder ("No such file or
    // directory" at best, a console or a serial port at worst).
    std::string device;
    if (isWindowsDeviceName(windowsFileNameOf(path), device)) {
        error = "is the device " + device + ", not a plug-in file";
        return false;
    }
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
    ModuleFileReader reader;
    bool checked = false;
#if defined(_WIN32)
    std::FILE* file = openUtf8File(path, "rb");
    if (file == nullptr) {
        error = describeErrno(errno);
        return false;
    }
    reader.size = static_cast<uint64_t>(info.st_size);
    reader.read = readAt;
    reader.context = file;
    checked = checkModuleFileLayout(reader, error);
    std::fclose(file);
#else
    // Without blocking, in case the path was swapped for a FIFO since.
    int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        error = describeErrno(errno);
        return false;
    }
    struct stat opened;
    if (fstat(descriptor, &opened) != 0 || (opened.st_mode & S_IFMT) != S_IFREG) {
        close(descriptor);
        error = "not a regular file";
        return false;
    }
    reader.size = static_cast<uint64_t>(opened.st_size);
    reader.read = readAt;
    reader.context = &descriptor;
    checked = checkModuleFileLayout(reader, error);
    close(descriptor);
#endif
    return checked;
}

#if defined(_WIN32)

// The path as the loader needs it to look beside the plug-in first
// (LOAD_WITH_ALTERED_SEARCH_PATH): absolute, with backslashes.
std::wstring fullWindowsPath(const std::string& path)
{
    const std::wstring wide = widenUtf8(path);
    const DWORD length = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (length == 0) return wide;
    std::wstring full(length, L'\0');
    const DWORD written = GetFullPathNameW(wide.c_str(), length, &full[0], nullptr);
    if (written == 0 || written >= length) return wide;
    full.resize(written);
    return full;
}

// Which library the plug-in imports that is neither loaded, nor beside it,
// nor found by the system's search; empty when each of them is there (the
// missing one is then a library that one of them needs).
std::string missingImport(const std::string& path, const std::wstring& fullPath)
{
    std::FILE* file = openUtf8File(path, "rb");
    if (file == nullptr) return std::string();
    ModuleFileReader reader;
    reader.size = 0;
    if (_fseeki64(file, 0, SEEK_END) == 0) reader.size = static_cast<uint64_t>(_ftelli64(file));
    reader.read = readAt;
    reader.context = file;
    std::vector<std::string> names;
    const bool listed = listImportedLibraries(reader, names);
    std::fclose(file);
    if (!listed) return std::string();
    const std::wstring folder = fullPath.substr(0, fullPath.find_last_of(L"\\/") + 1);
    for (const std::string& name : names) {
        const std::wstring wide = widenUtf8(name);
        if (GetModuleHandleW(wide.c_str()) != nullptr) continue;
        if (GetFileAttributesW((folder + wide).c_str()) != INVALID_FILE_ATTRIBUTES) continue;
        HMODULE found = LoadLibraryExW(wide.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        if (found != nullptr) {
            FreeLibrary(found);
            continue;
        }
        return name;
    }
    return std::string();
}

#endif

}  // namespace

bool openModuleFile(const std::string& path, ModuleFile& module, std::string& error)
{
    module = ModuleFile{};
    if (!checkFileLayout(path, error)) {
        return false;
    }
#if defined(_WIN32)
    // No error dialog boxes, and the folder of the module first for any
    // DLL it needs, as a host loads plug-ins.
    const std::wstring fullPath = fullWindowsPath(path);
    const UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE library = LoadLibraryExW(fullPath.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    const DWORD reason = GetLastError();
    SetErrorMode(oldMode);
    if (library == nullptr) {
        SetLastError(reason);
        error = "not a loadable library (" + describeLastWindowsError();
        if (reason == ERROR_MOD_NOT_FOUND) {
            const std::string missing = missingImport(path, fullPath);
            error += missing.empty()
                         ? ": a library needed by one of the libraries it imports is missing"
                         : ": it needs " + missing + ", which is neither beside it nor on the system's search path";
        }
        error += ")";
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
        if (entry.className != nullptr && entry.serverName != nullptr && std::strcmp(entry.className, className) == 0 &&
            std::strcmp(entry.serverName, serverName) == 0) {
            return &entry;
        }
    }
    return nullptr;
}
