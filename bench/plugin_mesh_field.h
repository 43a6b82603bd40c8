// For the benchmark: the mesher's distance field on the plug-in loaded in
// the benchmark's own process (kxhost itself meshes through a worker): the
// node instance preview renders through (N and Iterations connected),
// evaluated from a pool of threads, each call judged as eval judges a line
// (Distance set exactly once).
#pragma once

#include <atomic>
#include <mutex>

#include "mesh_distance_field.h"
#include "preview_node.h"
#include "worker_pool.h"

class PluginMeshField : public MeshDistanceField {
public:
    // `node` is created and stays so while the field is used.
    PluginMeshField(PreviewNode& node, double power, double iterations, int threads);

    bool evaluateLayer(const MeshGrid& grid, int k, double* values, MeshFieldFailure& failure) override;
    bool evaluatePoints(const Vector* points, std::size_t count, double* values, MeshFieldFailure& failure) override;

    int threads() const { return pool_.threads(); }

private:
    double evaluate(const Vector& point);
    bool judged(MeshFieldFailure& failure);

    PreviewNode& node_;
    double power_;
    double iterations_;
    WorkerPool pool_;
    std::atomic<bool> failed_{false};
    std::mutex failureMutex_;
    MeshFieldFailure failure_;
};
