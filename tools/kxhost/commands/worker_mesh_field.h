// The mesher's distance field on the plug-in in a worker process: each
// layer and each list of points goes to the worker's distance service as
// one batch (shared memory, the worker's threads), judged as eval judges a
// line (Distance set exactly once). A worker that dies names the point it
// died at.
#pragma once

#include <string>
#include <vector>

#include "distance_service.h"
#include "mesh_distance_field.h"

class WorkerMeshField : public MeshDistanceField {
public:
    // `service` is open and stays so while the field is used.
    WorkerMeshField(DistanceService& service, double power, double iterations, int threads);

    bool evaluateLayer(const MeshGrid& grid, int k, double* values, MeshFieldFailure& failure) override;
    bool evaluatePoints(const Vector* points, std::size_t count, double* values, MeshFieldFailure& failure) override;

    // What the service said when a call failed: the system's fault or the
    // plug-in's, and the end of what the worker printed.
    const ServiceFailure& serviceFailure() const { return serviceFailure_; }

private:
    bool evaluateCoordinates(std::size_t count, double* values, MeshFieldFailure& failure);

    DistanceService& service_;
    double power_;
    double iterations_;
    int threads_;
    std::vector<double> coordinates_;  // x y z of each point of the batch
    ServiceFailure serviceFailure_;
};
