/*
 * Evaluates mesh layers and point lists by flattening them into x y z triples and sending each as
 * one batch to the distance service. Both entry points fill the same coordinate buffer, which is
 * also read afterwards to turn a failing index back into a point. One object therefore serves one
 * call at a time.
 */
#include "worker_mesh_field.h"

WorkerMeshField::WorkerMeshField(DistanceService& service, double power, double iterations, int threads)
    : service_(service), power_(power), iterations_(iterations), threads_(threads)
{}

bool WorkerMeshField::evaluateLayer(const MeshGrid& grid, int k, double* values, MeshFieldFailure& failure)
{
    const int nodes = grid.nodesPerAxis();
    const std::size_t count = static_cast<std::size_t>(nodes) * static_cast<std::size_t>(nodes);
    coordinates_.resize(count * 3);
    const double z = grid.coordinate(k);
    double* at = coordinates_.data();
    // The i axis runs fastest, so node (i, j) has its value at j * nodes + i: with 3 nodes per
    // axis, i = 1 and j = 2 give values[7] and coordinates from index 21.
    for (int j = 0; j < nodes; ++j) {
        const double y = grid.coordinate(j);
        for (int i = 0; i < nodes; ++i) {
            *at++ = grid.coordinate(i);
            *at++ = y;
            *at++ = z;
        }
    }
    return evaluateCoordinates(count, values, failure);
}

bool WorkerMeshField::evaluatePoints(const Vector* points, std::size_t count, double* values, MeshFieldFailure& failure)
{
    coordinates_.resize(count * 3);
    for (std::size_t n = 0; n < count; ++n) {
        coordinates_[3 * n] = points[n].x;
        coordinates_[3 * n + 1] = points[n].y;
        coordinates_[3 * n + 2] = points[n].z;
    }
    return evaluateCoordinates(count, values, failure);
}

bool WorkerMeshField::evaluateCoordinates(std::size_t count, double* values, MeshFieldFailure& failure)
{
    if (count == 0) return true;
    serviceFailure_ = ServiceFailure{};
    if (service_.evaluate(coordinates_.data(), count, power_, iterations_, threads_, values, serviceFailure_)) {
        return true;
    }
    failure.reason = serviceFailure_.what;
    const long long point = serviceFailure_.point;
    // A failure that belongs to no point of this batch leaves failure.point as the caller passed
    // it.
    if (point >= 0 && static_cast<std::size_t>(point) < count) {
        const std::size_t n = static_cast<std::size_t>(point);
        failure.point = Vector{coordinates_[3 * n], coordinates_[3 * n + 1], coordinates_[3 * n + 2]};
    }
    return false;
}
