// What the mesher asks of a distance field, and nothing more: whole layers
// of the grid, and lists of points (bisection, normals). Batches, so that
// whatever backs the field (the plug-in in this process, or workers in
// other processes) can spread one call over many threads and pay its
// overhead once a batch, not once a point.
#pragma once

#include <cstddef>
#include <string>

#include "vector.h"

// The grid over the cube [-bound, bound]^3: resolution cells and
// resolution + 1 nodes an axis.
struct MeshGrid {
    int resolution = 256;
    double bound = 1.0;

    int nodesPerAxis() const { return resolution + 1; }
    // The node coordinate i (0 to resolution), the same on every axis:
    // symmetric about 0 to the bit, and exactly 0 at the middle node.
    double coordinate(int i) const { return bound * (static_cast<double>(2 * i - resolution) / resolution); }
    double cellSize() const { return 2.0 * bound / resolution; }
};

// Why an evaluation failed: where, and how, in one line without the
// plug-in's path ("the module set Distance 2 times instead of once").
struct MeshFieldFailure {
    Vector point{0.0, 0.0, 0.0};
    std::string reason;
};

// Distance as the node hands it out: negative inside, 10000 where its
// estimate is not finite. Called by the mesher from one thread at a time;
// an implementation may use as many threads inside a call as it likes.
class MeshDistanceField {
public:
    virtual ~MeshDistanceField() = default;

    // Distance at every node of layer k (z = grid.coordinate(k)):
    // values[j * nodesPerAxis + i] at (coordinate(i), coordinate(j)).
    // false with `failure` set when an evaluation failed; `values` then
    // holds nothing to rely on.
    virtual bool evaluateLayer(const MeshGrid& grid, int k, double* values, MeshFieldFailure& failure) = 0;

    // values[n] = Distance at points[n], for n below count.
    virtual bool evaluatePoints(const Vector* points, std::size_t count, double* values, MeshFieldFailure& failure) = 0;
};
