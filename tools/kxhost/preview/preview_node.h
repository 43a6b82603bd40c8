// The node instance a preview renders through: its Distance output, with N
// and Iterations connected, as a DistanceField for the renderer.
#pragma once

#include "plugin_session.h"
#include "preview_renderer.h"

struct PreviewNode {
    const PluginSession* session = nullptr;
    NodeInstance instance = nullptr;
    OutputHandle distance = nullptr;
};

// Creates the node (N and Iterations connected) in an open session.
bool createPreviewNode(const PluginSession& session, PreviewNode& node);
void destroyPreviewNode(PreviewNode& node);

// DistanceField over a PreviewNode: one evaluate call per point, safe from
// any number of threads at once.
double evaluatePreviewNode(void* context, const Vector& point, double power, double iterations);
