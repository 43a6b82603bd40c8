/*
 * Checks _mod_descrip first as raw bytes at fixed offsets, then through its server table and its
 * startup and shutdown functions. The offsets assume 64-bit pointers: four 32-bit words, then
 * three pointers from byte 16 on. The last test changes the global table pointers and sets them
 * back to null itself, as there is no fixture to do it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "activate_node_handler.h"
#include "module_contract.h"
#include "module_record.h"
#include "node_host_tables.h"

namespace {

// Puts the word together lowest byte first, so the bytes 04 00 00 00 give 4 whatever the byte
// order or alignment.
uint32_t wordAt(const unsigned char* bytes, std::size_t offset)
{
    return uint32_t(bytes[offset]) | uint32_t(bytes[offset + 1]) << 8 | uint32_t(bytes[offset + 2]) << 16 |
           uint32_t(bytes[offset + 3]) << 24;
}

TEST(ModuleRecord, BytesAreWhatTheHostReads)
{
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&_mod_descrip);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(bytes) % 8, 0u);
    EXPECT_EQ(wordAt(bytes, 0), module_contract::kModuleMagic);
    EXPECT_EQ(wordAt(bytes, 4), module_contract::kModuleRevision);
    EXPECT_EQ(wordAt(bytes, 8), module_contract::kModuleVariant);
    EXPECT_EQ(wordAt(bytes, 12), 0u) << "padding bytes 12 to 15 must be zero";

    void* pointers[3];
    // Copying avoids reading pointer objects through a cast byte pointer.
    std::memcpy(pointers, bytes + 16, sizeof pointers);
    EXPECT_EQ(pointers[0], reinterpret_cast<void*>(&moduleStartup));
    EXPECT_EQ(pointers[1], reinterpret_cast<void*>(&moduleShutdown));
    EXPECT_EQ(pointers[2], static_cast<const void*>(moduleServers));
}

TEST(ModuleRecord, ServerTableHoldsOneServerThenAnAllNullEntry)
{
    const ServerEntry* servers = _mod_descrip.servers;
    EXPECT_STREQ(servers[0].className, module_contract::kServerClassName);
    EXPECT_STREQ(servers[0].serverName, module_contract::kServerName);
    EXPECT_EQ(servers[0].activate, &activateNodeHandler);
    EXPECT_EQ(servers[0].extraInfo, nullptr);
    // The null entry marks the end of the table, so a reader needs no separate count.
    EXPECT_EQ(servers[1].className, nullptr);
    EXPECT_EQ(servers[1].serverName, nullptr);
    EXPECT_EQ(servers[1].activate, nullptr);
    EXPECT_EQ(servers[1].extraInfo, nullptr);
}

TEST(ModuleRecord, StartupReturnsFourAndShutdownChangesNothing)
{
    static int someTable;
    // A known non-null address in both pointers makes it visible if shutdown clears or replaces
    // them.
    nodeInputFuncs = reinterpret_cast<const NodeInputFuncs*>(&someTable);
    nodeOutputFuncs = reinterpret_cast<const NodeOutputFuncs*>(&someTable);
    for (int call = 0; call < 3; ++call) {
        EXPECT_EQ(_mod_descrip.startup(), reinterpret_cast<void*>(4));
    }
    _mod_descrip.shutdown();
    EXPECT_EQ(static_cast<const void*>(nodeInputFuncs), &someTable);
    EXPECT_EQ(static_cast<const void*>(nodeOutputFuncs), &someTable);
    nodeInputFuncs = nullptr;
    nodeOutputFuncs = nullptr;
}

}  // namespace
