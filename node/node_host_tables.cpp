/*
 * Table pointers start null, which lets creation refuse before any activation.
 */
#include "node_host_tables.h"

const NodeInputFuncs* nodeInputFuncs = nullptr;
const NodeOutputFuncs* nodeOutputFuncs = nullptr;
