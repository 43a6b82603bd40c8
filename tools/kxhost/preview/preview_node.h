// The node instance a preview renders through: its Distance output, with N
// and Iterations connected, as a DistanceField for the renderer.
#pragma once

#include <atomic>

#include "plugin_session.h"
#include "preview_renderer.h"

struct PreviewNode {
    const PluginSession* session = nullptr;
    NodeInstance instance = nullptr;
    OutputHandle distance = nullptr;
    // An evaluation that set Distance other than once: the first such count
    // (-1 while none), and the render told to stop. Written from any render
    // thread.
    std::atomic<int> wrongSetCount{-1};
    std::atomic<bool>* stopRender = nullptr;
};

// Creates the node (N and Iterations connected) in an open session.
bool createPreviewNode(const PluginSession& session, PreviewNode& node);
void destroyPreviewNode(PreviewNode& node);

// DistanceField over a PreviewNode: one evaluate call per point, safe from
// any number of threads at once. An evaluation that sets Distance other
// than once is noted in the node and stops the render.
double evaluatePreviewNode(void* context, const Vector& point, double power, double iterations);
