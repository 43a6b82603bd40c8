// A small reader of Windows PE32+ files: just what the checks of the
// plug-in file look at (headers, exports, imports, resources). The headers
// are read as kxhost reads them (pe_headers.h); the directories only the
// tests look at are read here.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "pe_headers.h"

struct PeImport {
    std::string dll;                 // as named in the import directory
    std::vector<std::string> names;  // functions imported by name
    int byOrdinal = 0;               // functions imported by ordinal
};

struct PeFile {
    uint16_t machine = 0;
    uint16_t characteristics = 0;
    uint32_t timeDateStamp = 0;
    uint16_t optionalMagic = 0;
    uint16_t dllCharacteristics = 0;
    uint32_t entryPoint = 0;
    std::vector<PeSectionHeader> sections;
    std::string exportName;  // the DLL name in the export directory
    uint32_t exportTimeDateStamp = 0;
    std::vector<std::string> exports;  // exported names
    std::vector<PeImport> imports;
    uint32_t resourceRva = 0;  // 0 when there is no resource directory
    uint32_t resourceSize = 0;
    std::vector<unsigned char> bytes;  // the whole file

    // File offset of an RVA, or -1 when no section holds it.
    long long offsetOf(uint32_t rva) const;
};

constexpr uint16_t kPeMachineAmd64 = 0x8664;
constexpr uint16_t kPeFileDll = 0x2000;
constexpr uint16_t kPeHighEntropyVa = 0x0020;
constexpr uint16_t kPeDynamicBase = 0x0040;
constexpr uint16_t kPeNxCompat = 0x0100;

// Reads `path`; false with a reason in `error` when it is not a PE32+ file
// this reader understands.
bool readPeFile(const std::string& path, PeFile& file, std::string& error);

// The strings of the file's version resource (StringFileInfo): key to
// value, e.g. "ProductName" -> "KX Zuzevidovi". False when the file has no
// version resource or it cannot be read; `error` says which.
bool readVersionStrings(const PeFile& file, std::map<std::string, std::string>& strings, std::string& error);
