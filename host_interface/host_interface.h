// The host's side of the plug-in boundary, as this module sees it: the
// module record the host reads from the library file, the server table, the
// records that node-handler activation fills, and the two node tables the
// module calls back into.
//
// Layout rules for everything below: fields in the order given, pointers
// 8 bytes wide, integers 32 bits wide, little-endian (Windows x64 and the
// Linux x86-64 build share them). The static_asserts pin the offsets, so a
// layout mistake fails the build rather than the host.
//
// Thread rules, which the host guarantees and the module relies on:
//   [load]       the library is loaded, `_mod_descrip` read, `startup` called;
//   [activation] `activate` runs before any operation it installs, and never
//                while one of the module's node operations is under way;
//   [instance]   `create` and `destroy` of one instance are not concurrent
//                with each other nor with an evaluation of that instance;
//   [evaluate]   [thread-safe]: any number of `evaluate` calls, on one or
//                several instances, may run at the same time, from any thread.
//
// Every handle is an opaque, pointer-sized value issued by the host. The
// module stores handles exactly as returned (null included), passes them
// back, compares the output handle for identity, and never looks inside.
//
// The header is C11 as well as C++17, so that a host or a tool written in C
// can include it; it depends on nothing of the project's.
#ifndef KX_HOST_INTERFACE_H
#define KX_HOST_INTERFACE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define KX_STATIC_ASSERT(condition, message) static_assert(condition, message)
#define KX_ALIGNOF(type) alignof(type)
extern "C" {
#else
#define KX_STATIC_ASSERT(condition, message) _Static_assert(condition, message)
#define KX_ALIGNOF(type) _Alignof(type)
#endif

typedef struct NodeInputFuncs NodeInputFuncs;
typedef struct NodeOutputFuncs NodeOutputFuncs;
typedef struct InstanceOpsRecord InstanceOpsRecord;
typedef struct NodeHandlerRecord NodeHandlerRecord;
typedef struct ServerEntry ServerEntry;
typedef struct ModuleRecord ModuleRecord;

// ---------------------------------------------------------------------------
// Opaque host handles.

typedef struct KxNodeIdTag* NodeId;                  // a node in the host's network
typedef struct KxInputTag* InputHandle;              // one input port of a node
typedef struct KxOutputTag* OutputHandle;            // one output port of a node
typedef struct KxNodeAccessTag* NodeAccess;          // the sample being evaluated
typedef struct KxOutputValueTag* OutputValueHandle;  // receives an output's value
typedef void* NodeInstance;                          // the module's per-node record

// Port value types, passed to createInput / createOutput.
typedef int32_t ConnectionType;
enum {
    kConnectionScalar = 2,  // one double
    kConnectionVector = 3,  // three doubles: x, y, z
};

// ---------------------------------------------------------------------------
// Global lookup.
//
// HostGlobalFunc(name, use): the host table registered under `name`
// ("NodeOutputFuncs 4", "NodeInputFuncs 5"), or null when the host has none.
// The module always passes 0 as `use`. Called by the module only from
// `activate` [activation]; the pointer is the host's, valid while loaded.
typedef void* (*HostGlobalFunc)(const char* name, int32_t use);

// Name under which the host registers each table, with its revision.
static const char kNodeOutputFuncsName[] = "NodeOutputFuncs 4";
static const char kNodeInputFuncsName[] = "NodeInputFuncs 5";

// ---------------------------------------------------------------------------
// Input-event callback handed to createInput. The host calls it when
// something about the input changes; this module's version reads nothing and
// returns 0. When and with which arguments the host calls it is the host's
// business, so it is declared without parameters.
typedef int32_t (*InputEventFunc)(void);

// "NodeInputFuncs 5": owned by the host, read-only for the module. Slots in
// this order; a host may have further slots after them, which the module
// never calls.
struct NodeInputFuncs {
    // [instance] Called by create. Registers an input port named `name`
    // (zero-terminated, static) of type `type` on `node`; returns its handle,
    // which may be null.
    InputHandle (*createInput)(NodeId node, ConnectionType type, const char* name, InputEventFunc onEvent);

    // [instance] Called by destroy with a handle from createInput; the handle
    // is not used again. Any result is ignored, hence void here.
    void (*destroyInput)(InputHandle input);

    // [evaluate] Writes the input's value for the sample `access` into
    // `buffer`: one double for a scalar, three (x, y, z) for a vector, no
    // more. Fills the buffer also when nothing is connected. Result ignored.
    void (*evaluateInput)(InputHandle input, NodeAccess access, double* buffer);

    // [evaluate] Nonzero when something is connected to the input.
    int32_t (*isInputConnected)(InputHandle input);
};

// "NodeOutputFuncs 4": owned by the host, read-only for the module.
struct NodeOutputFuncs {
    // [instance] Called by create. Registers an output port; returns its
    // handle, which may be null.
    OutputHandle (*createOutput)(NodeId node, ConnectionType type, const char* name);

    // [instance] Called by destroy with a handle from createOutput; the
    // handle is not used again. Result ignored.
    void (*destroyOutput)(OutputHandle output);

    // [evaluate] Hands the output's value to the host. The host copies the
    // double during the call; the pointer does not outlive it. Result ignored.
    void (*setOutputValue)(OutputValueHandle value, const double* result);
};

// ---------------------------------------------------------------------------
// Records filled by activation. Both are owned by the host and live beyond
// the call; the module writes only the fields marked "module writes" and
// leaves every other field, and any field after the last one declared here,
// exactly as the host left it.

// Instance operations, reached through NodeHandlerRecord::instanceOps.
struct InstanceOpsRecord {
    // The host's own value, slot 1. Module: leaves alone.
    void* hostOwnedSlot1;

    // Module writes (activation); host calls [instance]. Makes a new
    // instance for the node given as the second argument; the first argument
    // is the host's and is not read. Returns null when memory runs out.
    NodeInstance (*create)(void* hostValue, NodeId node);

    // Module writes (activation); host calls [instance]. Frees an instance
    // that `create` returned, never null, never during its evaluation.
    void (*destroy)(NodeInstance instance);

    // Module writes (activation); host calls whenever it likes. Reads no
    // argument and returns null: the host's "no error".
    const char* (*thirdOperation)(void);
};

// What the host hands to the node-handler activation.
struct NodeHandlerRecord {
    // Host writes before activation; module reads: where to install the
    // instance operations. Must not be null.
    InstanceOpsRecord* instanceOps;

    // The host's own values, slots 2 and 3. Module: leaves alone.
    void* hostOwnedSlot2;
    void* hostOwnedSlot3;

    // Module writes (activation); host calls [evaluate]. Computes the value
    // of `output` for the sample `access` and hands it to `value` through
    // NodeOutputFuncs::setOutputValue, or does nothing for an output that
    // is not the instance's own.
    void (*evaluate)(NodeInstance instance, NodeAccess access, OutputHandle output, OutputValueHandle value);
};

// ---------------------------------------------------------------------------
// The module record and server table: static data in the library file,
// written by the compiler and linker, read by the host [load] and never
// changed by anyone.

// Activation of one server. Arguments: the interface version the host
// speaks; the host's global lookup; the class-specific record to fill (for
// "NodeHandler", a NodeHandlerRecord*); a fourth host value, not read.
// Returns 0 done, 1 version not supported, 2 a host table missing.
typedef int32_t (*ServerActivateFunc)(int32_t version, HostGlobalFunc global, void* local, void* serverData);

enum {
    kActivateDone = 0,
    kActivateBadVersion = 1,
    kActivateTableMissing = 2,
};

struct ServerEntry {
    const char* className;        // plug-in class, e.g. "NodeHandler"
    const char* serverName;       // user-visible server name
    ServerActivateFunc activate;  // called by the host [activation]
    const void* extraInfo;        // null: this module has none
};

struct ModuleRecord {
    uint32_t magic;     // 0x04121994
    uint32_t revision;  // 3
    uint32_t variant;   // 0x300
    uint32_t reserved;  // 0: pads the pointers to an 8-byte boundary
    // Called once by the host after load; returns the pointer-sized value 4.
    // Arguments the host may pass are not read.
    void* (*startup)(void);
    // Called by the host before unload; does nothing.
    void (*shutdown)(void);
    // The server table: entries up to one whose four fields are all null.
    const ServerEntry* servers;
};

#define KX_MODULE_MAGIC 0x04121994u
#define KX_MODULE_REVISION 3u
#define KX_MODULE_VARIANT 0x300u
#define KX_NODE_HANDLER_VERSION 4

// The plug-in class of node servers, as the server table names it.
static const char kNodeHandlerClassName[] = "NodeHandler";

#ifdef __cplusplus
}  // extern "C"
#endif

// Layout pins. These are the bytes the host reads; keep them.
KX_STATIC_ASSERT(sizeof(void*) == 8, "the host interface is 64-bit only");
KX_STATIC_ASSERT(sizeof(ModuleRecord) == 40, "ModuleRecord is 40 bytes");
KX_STATIC_ASSERT(offsetof(ModuleRecord, magic) == 0, "ModuleRecord::magic");
KX_STATIC_ASSERT(offsetof(ModuleRecord, revision) == 4, "ModuleRecord::revision");
KX_STATIC_ASSERT(offsetof(ModuleRecord, variant) == 8, "ModuleRecord::variant");
KX_STATIC_ASSERT(offsetof(ModuleRecord, reserved) == 12, "ModuleRecord padding");
KX_STATIC_ASSERT(offsetof(ModuleRecord, startup) == 16, "ModuleRecord::startup");
KX_STATIC_ASSERT(offsetof(ModuleRecord, shutdown) == 24, "ModuleRecord::shutdown");
KX_STATIC_ASSERT(offsetof(ModuleRecord, servers) == 32, "ModuleRecord::servers");
KX_STATIC_ASSERT(KX_ALIGNOF(ModuleRecord) == 8, "ModuleRecord on an 8-byte boundary");

KX_STATIC_ASSERT(sizeof(ServerEntry) == 32, "ServerEntry is four pointers");
KX_STATIC_ASSERT(offsetof(ServerEntry, className) == 0, "ServerEntry::className");
KX_STATIC_ASSERT(offsetof(ServerEntry, serverName) == 8, "ServerEntry::serverName");
KX_STATIC_ASSERT(offsetof(ServerEntry, activate) == 16, "ServerEntry::activate");
KX_STATIC_ASSERT(offsetof(ServerEntry, extraInfo) == 24, "ServerEntry::extraInfo");

KX_STATIC_ASSERT(offsetof(NodeHandlerRecord, instanceOps) == 0, "NodeHandlerRecord slot 1");
KX_STATIC_ASSERT(offsetof(NodeHandlerRecord, evaluate) == 24, "NodeHandlerRecord slot 4");
KX_STATIC_ASSERT(offsetof(InstanceOpsRecord, create) == 8, "InstanceOpsRecord slot 2");
KX_STATIC_ASSERT(offsetof(InstanceOpsRecord, destroy) == 16, "InstanceOpsRecord slot 3");
KX_STATIC_ASSERT(offsetof(InstanceOpsRecord, thirdOperation) == 24, "InstanceOpsRecord slot 4");

KX_STATIC_ASSERT(offsetof(NodeInputFuncs, createInput) == 0, "NodeInputFuncs slot 1");
KX_STATIC_ASSERT(offsetof(NodeInputFuncs, destroyInput) == 8, "NodeInputFuncs slot 2");
KX_STATIC_ASSERT(offsetof(NodeInputFuncs, evaluateInput) == 16, "NodeInputFuncs slot 3");
KX_STATIC_ASSERT(offsetof(NodeInputFuncs, isInputConnected) == 24, "NodeInputFuncs slot 4");
KX_STATIC_ASSERT(offsetof(NodeOutputFuncs, createOutput) == 0, "NodeOutputFuncs slot 1");
KX_STATIC_ASSERT(offsetof(NodeOutputFuncs, destroyOutput) == 8, "NodeOutputFuncs slot 2");
KX_STATIC_ASSERT(offsetof(NodeOutputFuncs, setOutputValue) == 16, "NodeOutputFuncs slot 3");
KX_STATIC_ASSERT(sizeof(ConnectionType) == 4, "ConnectionType is 32 bits");

#endif
