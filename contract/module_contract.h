// The module's contract as data: what the host reads in the library file
// and how activation must speak to it, read by the module's tests and by
// kxhost, which compare the plug-in against these values rather than
// against the declarations the plug-in itself is built from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace module_contract {

// The first three words of `_mod_descrip`.
constexpr uint32_t kModuleMagic = 0x04121994u;
constexpr uint32_t kModuleRevision = 3u;
constexpr uint32_t kModuleVariant = 0x300u;

// The one server of the table.
constexpr char kServerClassName[] = "NodeHandler";
constexpr char kServerName[] = "KX Zuzevidovi";

// The interface version the host activates the server with.
constexpr int32_t kActivationVersion = 4;

// The lookups of activation as the stand-in host records them: the output
// table first, then the input table, each with 0; it stops at the first
// that is missing.
inline const std::string kOutputTableLookup = "global(\"NodeOutputFuncs 4\", 0)";
inline const std::string kInputTableLookup = "global(\"NodeInputFuncs 5\", 0)";
inline std::vector<std::string> activationLookups(bool servesOutput)
{
    if (!servesOutput) return {kOutputTableLookup};
    return {kOutputTableLookup, kInputTableLookup};
}

}  // namespace module_contract
