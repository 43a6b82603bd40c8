/*
 * Loads a shared library by path, finds its _mod_descrip symbol and searches the server table of
 * the record at that address. openModuleFile fills the ModuleFile only once the symbol is found,
 * and otherwise puts a reason in error. The record is an address within the loaded library, so it
 * must not be used after closeModuleFile.
 */
#include "module_file.h"

#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <sys/stat.h>

namespace {

#if defined(_WIN32)
std::string lastSystemError()
{
    char text[512] = {0};
    const DWORD code = GetLastError();
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                  text, sizeof text, nullptr);
    // System messages tend to end in a full stop and a line break, which would look wrong inside
    // the caller's parentheses: "Access is denied.\r\n" becomes "Access is denied". If nothing is
    // left, the number is given instead, as in "error 5".
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' || text[length - 1] == ' ' ||
                          text[length - 1] == '.')) {
        text[--length] = '\0';
    }
    return length > 0 ? std::string(text) : "error " + std::to_string(code);
}
#endif

} // namespace

bool openModuleFile(const std::string& path, ModuleFile& module, std::string& error)
{
    // Cleared before the checks, so that each failure return below leaves it empty.
    module = ModuleFile{};
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        error = "no such file";
        return false;
    }
    if ((info.st_mode & S_IFMT) != S_IFREG) {
        error = "not a regular file";
        return false;
    }
#if defined(_WIN32)
    // No error dialog boxes, and the folder of the module first for any
    // DLL it needs, as a host loads plug-ins.
    const UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE library = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    SetErrorMode(oldMode);
    if (library == nullptr) {
        error = "not a loadable library (" + lastSystemError() + ")";
        return false;
    }
    FARPROC symbol = GetProcAddress(library, "_mod_descrip");
    if (symbol == nullptr) {
        // The handle is not in module yet, so closeModuleFile could not release it later.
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
        // dlerror clears its message as it returns it, so it is called once and the result kept.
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
    // Closing an empty module, or the same one twice, does nothing.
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
        // Only an entry with all three fields null ends the table; one that lacks just a name is
        // passed over and the search goes on.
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
