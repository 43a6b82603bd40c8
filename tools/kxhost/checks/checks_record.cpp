// The module record and server table, as the host reads them after load.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "checks.h"
#include "module_contract.h"

namespace {

using namespace module_contract;

// Prints without leading zeros, so 0x04121994 reads "0x4121994". The longest text is "0x", eight
// digits and the terminator, 11 bytes, which fits the buffer.
std::string hex32(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%" PRIx32, value);
    return text;
}

void checkRecordLayout(CheckContext& c)
{
    ModuleFile file;
    std::string error;
    if (!openModuleFile(c.modulePath, file, error)) {
        c.fail(error);
        return;
    }
    // A raw copy lets the leading words be tested by byte offset, whatever ModuleRecord calls its
    // fields, and lets the padding be read too.
    unsigned char bytes[sizeof(ModuleRecord)];
    std::memcpy(bytes, file.record, sizeof bytes);
    // Assembles a little-endian word: bytes 94 19 12 04 give 0x04121994. Each byte is widened to
    // uint32_t before the shift, since a promoted int could overflow when shifted by 24.
    auto word = [&](int offset) {
        return uint32_t(bytes[offset]) | uint32_t(bytes[offset + 1]) << 8 | uint32_t(bytes[offset + 2]) << 16 |
               uint32_t(bytes[offset + 3]) << 24;
    };
    // The pointers sit at offsets 16, 24 and 32, all multiples of 8, so they are aligned exactly
    // when the record itself is.
    c.expect(reinterpret_cast<std::uintptr_t>(file.record) % 8 == 0, "_mod_descrip is not on an 8-byte boundary");
    c.expect(word(0) == kModuleMagic, "magic is " + hex32(word(0)) + ", expected " + hex32(kModuleMagic));
    c.expect(word(4) == kModuleRevision,
             "revision is " + std::to_string(word(4)) + ", expected " + std::to_string(kModuleRevision));
    c.expect(word(8) == kModuleVariant, "variant is " + hex32(word(8)) + ", expected " + hex32(kModuleVariant));
    // These four bytes fill the gap between the third word and the pointer at offset 16.
    c.expect(word(12) == 0u, "bytes 12 to 15 are " + hex32(word(12)) + ", expected zero");
    c.expect(file.record->startup != nullptr, "startup (offset 16) is null");
    c.expect(file.record->shutdown != nullptr, "shutdown (offset 24) is null");
    c.expect(file.record->servers != nullptr, "the server table pointer (offset 32) is null");
    // A failed expectation above does not leave the function, so one run can report several wrong
    // fields and still close the file.
    closeModuleFile(file);
}

void checkServerTable(CheckContext& c)
{
    ModuleFile file;
    std::string error;
    if (!openModuleFile(c.modulePath, file, error)) {
        c.fail(error);
        return;
    }
    const ServerEntry* servers = file.record->servers;
    // Nothing closes the file automatically here, so each return after a successful open has to do
    // it. The null test must come before servers[0] is read.
    if (!c.expect(servers != nullptr, "the server table pointer is null")) {
        closeModuleFile(file);
        return;
    }
    // A reference into the module's own table, so every use has to come before closeModuleFile.
    const ServerEntry& node = servers[0];
    // strcmp must not be given null, hence the test before it. The message is built even when the
    // check passes, so quotedName is called with whatever pointer the entry holds, null included.
    c.expect(node.className != nullptr && std::strcmp(node.className, kServerClassName) == 0,
             "entry 0 class is " + quotedName(node.className) + ", expected \"" + kServerClassName + "\"");
    c.expect(node.serverName != nullptr && std::strcmp(node.serverName, kServerName) == 0,
             "entry 0 name is " + quotedName(node.serverName) + ", expected \"" + kServerName + "\"");
    c.expect(node.activate != nullptr, "entry 0 has no activate function");
    c.expect(node.extraInfo == nullptr, "entry 0 extra info is not null");
    // The table carries no count; its end is an entry with all four fields null. An entry with a
    // null class name but an activate function therefore fails.
    const ServerEntry& end = servers[1];
    c.expect(end.className == nullptr && end.serverName == nullptr && end.activate == nullptr &&
                 end.extraInfo == nullptr,
             "entry 1 is not the all-null end of the table");
    closeModuleFile(file);
}

void checkStartupValue(CheckContext& c)
{
    PluginSession session;
    const SessionCloser closer(session);
    std::string error;
    // Uses loadPluginFile where the instance checks use bringUp, because this check makes the
    // startup calls itself and judges each result.
    if (!loadPluginFile(c.modulePath, session, error)) {
        c.fail(error);
        return;
    }
    if (c.expect(session.file.record->startup != nullptr, kNullStartup)) {
        for (int call = 1; call <= 3; ++call) {
            void* value = callStartup(session);
            // The 4 is a plain number carried in a pointer: it is compared and converted for the
            // message, but never dereferenced.
            c.expect(value == reinterpret_cast<void*>(4), "startup call " + std::to_string(call) + " returned " +
                                                              std::to_string(reinterpret_cast<std::uintptr_t>(value)) +
                                                              ", expected 4");
        }
    }
    // Taken after the loop, so it covers all three startup calls together and cannot tell which
    // one reached the host.
    c.expect(standInHost().takeCalls().empty(), "startup called into the host");
}

}  // namespace

void addRecordChecks(std::vector<Check>& checks)
{
    // The magic, revision and variant are spelled out in this text, while checkRecordLayout
    // compares against the module_contract constants. A change to those constants has to be
    // repeated here, and likewise for the two names in the server-table entry.
    checks.push_back({"record-layout", "record",
                      "_mod_descrip holds magic 0x04121994, revision 3, variant 0x300, zero padding and the "
                      "startup, shutdown and server-table pointers",
                      checkRecordLayout});
    checks.push_back({"record-server-table", "record",
                      "the server table holds \"NodeHandler\" \"KX Zuzevidovi\" with an activate function and no "
                      "extra info, then the all-null end",
                      checkServerTable});
    checks.push_back({"record-startup-value", "record",
                      "startup returns the pointer-sized value 4 on every call and calls nothing", checkStartupValue});
}
