// Turns a distance field into a closed, 2-manifold triangle mesh with
// outward faces, one layer of the grid at a time.
//
// Inside is where Distance is negative; 0, 10000 (the node's "not finite")
// and everything on or beyond the cube's faces count as outside, so the
// surface is always closed. Each cube of the grid is split into six
// tetrahedra around its diagonal from (-,-,-) to (+,+,+), the same way in
// every cube, so that neighbours share their faces' diagonals; the surface
// crosses each tetrahedron in one triangle or one quadrilateral (two
// triangles), with no ambiguous case. Every vertex lies on an edge of the
// tetrahedra whose ends differ in sign, found by bisection through the
// field to 1/1024 of a cell (10 halvings on a cube's edge, 11 on the
// longer diagonals), then placed within that last bracket where the line
// through its two values crosses zero. Its normal is the field's gradient
// by central differences (6 evaluations).
#pragma once

#include <cstdint>
#include <functional>

#include "mesh_distance_field.h"

struct MeshVertex {
    Vector position;
    Vector normal;  // unit length, towards positive Distance
};

struct MeshTriangle {
    int32_t index[3];  // counter-clockwise seen from outside; from 0
};

// Where the mesh goes as it is made: vertices in index order, each before
// the first triangle that uses it. false stops the mesh (a failed write).
class MeshSink {
public:
    virtual ~MeshSink() = default;
    virtual bool addVertices(const MeshVertex* vertices, std::size_t count) = 0;
    virtual bool addTriangles(const MeshTriangle* triangles, std::size_t count) = 0;
};

struct MeshSettings {
    MeshGrid grid;
    int threads = 1;  // for the mesher's own work (the field has its own)
    // Called after each layer, with the layers done and their total.
    std::function<void(int done, int total)> progress;
};

struct MeshOutcome {
    enum class Result { Done, FieldFailed, SinkFailed, TooManyVertices };
    Result result = Result::Done;
    MeshFieldFailure failure;  // with FieldFailed
    long long vertices = 0;
    long long triangles = 0;
    long long evaluations = 0;      // every point the field was asked for
    long long gridEvaluations = 0;  // of which the grid's nodes
    // Cells on the cube's faces with a corner where Distance is negative:
    // there the cube cut the surface, which the mesh closes along the faces.
    long long cutCells = 0;
};

// The largest vertex count a mesh may have: its indices are 32-bit.
constexpr long long kLargestVertexCount = 2147483647;

MeshOutcome polygonize(MeshDistanceField& field, const MeshSettings& settings, MeshSink& sink);
