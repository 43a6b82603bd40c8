// The mesher on fields whose surface is known, and on fields built to be
// hard (random signs at every node, two solids touching), checked by the
// tests' own manifold check.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "mesh_polygonizer.h"
#include "mesh_reading.h"
#include "shape_toolkit.h"

namespace {

class FunctionField : public MeshDistanceField {
public:
    explicit FunctionField(std::function<double(const Vector&)> f) : f_(std::move(f)) {}

    bool evaluateLayer(const MeshGrid& grid, int k, double* values, MeshFieldFailure& failure) override
    {
        const int n = grid.nodesPerAxis();
        for (int j = 0; j < n; ++j) {
            for (int i = 0; i < n; ++i) {
                if (!at({grid.coordinate(i), grid.coordinate(j), grid.coordinate(k)}, values[j * n + i], failure))
                    return false;
            }
        }
        return true;
    }
    bool evaluatePoints(const Vector* points, std::size_t count, double* values, MeshFieldFailure& failure) override
    {
        for (std::size_t p = 0; p < count; ++p) {
            if (!at(points[p], values[p], failure)) return false;
        }
        return true;
    }

    long long calls = 0;
    long long failAfter = -1;  // the call that fails, counting from 0; -1: none

private:
    bool at(const Vector& p, double& value, MeshFieldFailure& failure)
    {
        if (calls++ == failAfter) {
            failure.point = p;
            failure.reason = "planted failure";
            return false;
        }
        value = f_(p);
        return true;
    }
    std::function<double(const Vector&)> f_;
};

class MemorySink : public MeshSink {
public:
    bool addVertices(const MeshVertex* vertices, std::size_t count) override
    {
        for (std::size_t v = 0; v < count; ++v) {
            const Vector& p = vertices[v].position;
            const Vector& n = vertices[v].normal;
            mesh.positions.push_back({static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)});
            mesh.normals.push_back({static_cast<float>(n.x), static_cast<float>(n.y), static_cast<float>(n.z)});
            exact.push_back(p);
        }
        return true;
    }
    bool addTriangles(const MeshTriangle* triangles, std::size_t count) override
    {
        for (std::size_t t = 0; t < count; ++t) {
            for (int32_t index : triangles[t].index) {
                // Each vertex before the first triangle that uses it.
                if (index < 0 || static_cast<std::size_t>(index) >= exact.size()) early = true;
            }
            mesh.triangles.push_back({triangles[t].index[0], triangles[t].index[1], triangles[t].index[2]});
        }
        return true;
    }
    ReadMesh mesh;
    std::vector<Vector> exact;
    bool early = false;
};

MeshOutcome meshOf(MeshDistanceField& field, int resolution, double bound, MemorySink& sink, int threads = 1)
{
    MeshSettings settings;
    settings.grid.resolution = resolution;
    settings.grid.bound = bound;
    settings.threads = threads;
    return polygonize(field, settings, sink);
}

constexpr double kPi = 3.14159265358979323846;

double unitSphere(const Vector& p)
{
    return sphereDistance(p, 1.0);
}
double torus(const Vector& p)
{
    return torusDistance(p, 0.6, 0.25);
}
double box(const Vector& p)
{
    return boxDistance(p, Vector{0.7, 0.45, 0.55});
}

// Exact solids: the mesh is closed and manifold, every vertex (as the
// mesher computed it) within 1e-6 of the surface, its area and volume
// near the exact ones. The tolerances are what the resolution allows: the
// flat triangles cut inside a curved surface by about a cell squared over
// the radius, and the box loses its edges to chamfers about a cell wide.
struct SolidCase {
    const char* name;
    double (*distance)(const Vector&);
    int resolution;
    double bound;
    double area;
    double volume;
    double tolerance;  // a share of the exact value
};

const SolidCase kSolids[] = {
    {"unit sphere", unitSphere, 64, 1.1, 4.0 * kPi, 4.0 / 3.0 * kPi, 0.001},
    {"torus", torus, 96, 0.9, 4.0 * kPi* kPi * 0.6 * 0.25, 2.0 * kPi* kPi * 0.6 * 0.25 * 0.25, 0.002},
    {"box", box, 96, 0.83, 8.0 * (0.7 * 0.45 + 0.45 * 0.55 + 0.55 * 0.7), 8.0 * 0.7 * 0.45 * 0.55, 0.005},
};

TEST(MeshPolygonizer, MeshesExactSolidsClosedOnTheSurfaceWithTheirAreaAndVolume)
{
    for (const SolidCase& solid : kSolids) {
        SCOPED_TRACE(solid.name);
        FunctionField field(solid.distance);
        MemorySink sink;
        const MeshOutcome outcome = meshOf(field, solid.resolution, solid.bound, sink);
        ASSERT_EQ(outcome.result, MeshOutcome::Result::Done);
        EXPECT_FALSE(sink.early);
        EXPECT_EQ(findManifoldFault(sink.mesh), "");
        EXPECT_EQ(outcome.cutCells, 0);
        EXPECT_EQ(outcome.vertices, static_cast<long long>(sink.exact.size()));
        EXPECT_EQ(outcome.evaluations, field.calls);
        // Where the surface all but touches a node, the vertex is held
        // B / 2^19 off the node, so that no triangle collapses in float32.
        const double margin = solid.bound / (1 << 19);
        const double cell = 2.0 * solid.bound / solid.resolution;
        double worst = 0.0;
        int heldOff = 0;
        for (const Vector& p : sink.exact) {
            const double off = std::fabs(solid.distance(p));
            if (off <= 1e-6) {
                worst = std::max(worst, off);
                continue;
            }
            ++heldOff;
            const auto fromNode = [&](double c) {
                return std::fabs(c + solid.bound - cell * std::nearbyint((c + solid.bound) / cell));
            };
            EXPECT_LE(off, margin + 1e-6);
            EXPECT_LE(std::max({fromNode(p.x), fromNode(p.y), fromNode(p.z)}), 1.01 * margin);
        }
        EXPECT_LE(worst, 1e-6);
        EXPECT_LE(heldOff, static_cast<int>(sink.exact.size() / 100));
        EXPECT_NEAR(surfaceArea(sink.mesh), solid.area, solid.tolerance * solid.area);
        EXPECT_NEAR(enclosedVolume(sink.mesh), solid.volume, solid.tolerance * solid.volume);
    }
}

TEST(MeshPolygonizer, NormalsPointAlongTheSurfacesGradient)
{
    FunctionField field(unitSphere);
    MemorySink sink;
    ASSERT_EQ(meshOf(field, 48, 1.1, sink).result, MeshOutcome::Result::Done);
    for (std::size_t v = 0; v < sink.exact.size(); ++v) {
        const Vector radial = normalizeVector(sink.exact[v]);
        const auto& n = sink.mesh.normals[v];
        ASSERT_GT(dotProduct(radial, Vector{n[0], n[1], n[2]}), 0.9999) << "vertex " << v;
    }
}

// Signs chosen at random at every node: the most tangled surface the grid
// can hold, with every ambiguous configuration many times over.
double randomSigns(const Vector& p)
{
    const auto cell = [](double c) { return static_cast<int64_t>(std::floor(c * 16.0 + 0.5)); };
    uint64_t h = static_cast<uint64_t>(cell(p.x) * 73856093) ^ static_cast<uint64_t>(cell(p.y) * 19349663) ^
                 static_cast<uint64_t>(cell(p.z) * 83492791);
    h ^= h >> 13;
    h *= 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
    return (h & 1) ? 0.5 : -0.5;
}

// Two balls that touch at one point, and two that overlap a little: where
// two sheets come close, each vertex must still belong to one.
double touchingBalls(const Vector& p)
{
    return std::min(sphereDistance(subtractVectors(p, Vector{-0.5, 0.0, 0.0}), 0.5),
                    sphereDistance(subtractVectors(p, Vector{0.5, 0.0, 0.0}), 0.5));
}
double nearlyTouchingBalls(const Vector& p)
{
    return std::min(sphereDistance(subtractVectors(p, Vector{-0.5, 0.013, 0.0}), 0.499),
                    sphereDistance(subtractVectors(p, Vector{0.5, 0.0, 0.007}), 0.499));
}

struct HardCase {
    const char* name;
    double (*distance)(const Vector&);
    int resolution;
    double bound;
};

TEST(MeshPolygonizer, StaysClosedAndManifoldWhereTheSurfaceIsTangled)
{
    const HardCase cases[] = {
        {"random signs at every node", randomSigns, 32, 1.0},
        {"two balls touching", touchingBalls, 40, 1.1},
        {"two balls nearly touching", nearlyTouchingBalls, 41, 1.1},
        // Every face of the box on a plane of nodes: the surface passes
        // through nodes, and vertices crowd around them.
        {"a box whose faces lie on nodes", box, 96, 0.8},
    };
    for (const HardCase& hard : cases) {
        SCOPED_TRACE(hard.name);
        FunctionField field(hard.distance);
        MemorySink sink;
        ASSERT_EQ(meshOf(field, hard.resolution, hard.bound, sink).result, MeshOutcome::Result::Done);
        EXPECT_GT(sink.mesh.triangles.size(), 100u);
        EXPECT_EQ(findManifoldFault(sink.mesh), "");
        EXPECT_GT(enclosedVolume(sink.mesh), 0.0);
    }
}

// Everything outside the cube is outside: a sphere larger than the cube is
// closed along the cube's faces, and the cut cells are counted.
TEST(MeshPolygonizer, ClosesASurfaceTheCubeCuts)
{
    FunctionField field(unitSphere);
    MemorySink sink;
    const MeshOutcome outcome = meshOf(field, 32, 0.8, sink);
    ASSERT_EQ(outcome.result, MeshOutcome::Result::Done);
    EXPECT_EQ(findManifoldFault(sink.mesh), "");
    EXPECT_GT(outcome.cutCells, 0);
    // The cube's corners are outside the sphere; its faces' middles inside.
    for (const Vector& p : sink.exact) {
        ASSERT_LE(std::max({std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)}), 0.8);
    }
    // Nearly the cube cut by the sphere: between the two volumes.
    const double volume = enclosedVolume(sink.mesh);
    EXPECT_LT(volume, 1.6 * 1.6 * 1.6);
    EXPECT_GT(volume, 4.0 / 3.0 * kPi * 0.8 * 0.8 * 0.8);
}

// A ball whose surface passes 3e-9 from the node at (0.5, 0.5, 0.5) of a
// grid over [-1, 1]^3, fine enough (640 cells) that 1/65536 of a cell is
// below float32's step there: without a margin the vertices around that
// node round to one point in the file, and their triangles to zero area.
double ballByANode(const Vector& p)
{
    const double radius = 2.0 / 320.0;
    const double centre = 0.5 - (radius - 3e-9) / std::sqrt(3.0);
    return sphereDistance(subtractVectors(p, Vector{centre, centre, centre}), radius);
}

TEST(MeshPolygonizer, KeepsEveryTriangleWhereTheSurfaceAllButTouchesANode)
{
    FunctionField field(ballByANode);
    MemorySink sink;
    ASSERT_EQ(meshOf(field, 640, 1.0, sink, 8).result, MeshOutcome::Result::Done);
    EXPECT_GT(sink.mesh.triangles.size(), 20u);
    EXPECT_EQ(findManifoldFault(sink.mesh), "");
}

TEST(MeshPolygonizer, GivesTheSameMeshOnAnyNumberOfThreads)
{
    FunctionField one(torus), many(torus);
    MemorySink alone, together;
    ASSERT_EQ(meshOf(one, 40, 0.9, alone, 1).result, MeshOutcome::Result::Done);
    ASSERT_EQ(meshOf(many, 40, 0.9, together, 7).result, MeshOutcome::Result::Done);
    ASSERT_EQ(alone.mesh.triangles, together.mesh.triangles);
    ASSERT_EQ(alone.mesh.positions, together.mesh.positions);
}

// Each vertex lies on its edge within 1/2048 of a cell of where the surface
// crosses it, on every kind of edge: along an axis, across a face and
// across the cube. A field that says only inside or outside (-1 or 1)
// leaves the mesher nothing to interpolate, so the vertex is the middle of
// its last bracket and the bracket's width is what is measured; a sphere
// of an awkward radius crosses edges of every kind at every fraction.
TEST(MeshPolygonizer, PlacesEveryVertexWithinAFractionOfACellOnEveryKindOfEdge)
{
    constexpr double kRadius = 0.7316931;
    FunctionField field(
        [](const Vector& p) { return std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z) < kRadius ? -1.0 : 1.0; });
    MemorySink sink;
    constexpr int kResolution = 32;
    constexpr double kBound = 1.0;
    ASSERT_EQ(meshOf(field, kResolution, kBound, sink).result, MeshOutcome::Result::Done);
    const double cell = 2.0 * kBound / kResolution;
    const double allowed = cell / 2048.0;
    double worst[8] = {};
    int count[8] = {};
    for (const Vector& p : sink.exact) {
        const double at[3] = {p.x, p.y, p.z};
        double lower[3];
        double share = -1.0;
        int kind = 0;
        for (int c = 0; c < 3; ++c) {
            const double g = (at[c] + kBound) / cell;
            const double node = std::floor(g);
            lower[c] = -kBound + node * cell;
            const double fraction = g - node;
            if (fraction == 0.0) continue;
            kind |= 1 << c;
            if (share < 0.0) share = fraction;
            ASSERT_NEAR(fraction, share, 1e-9) << "vertex " << p.x << "," << p.y << "," << p.z << " is on no edge";
        }
        ASSERT_NE(kind, 0) << "vertex " << p.x << "," << p.y << "," << p.z << " is on a node";
        // Where the line lower + s * step meets the sphere, s in [0, 1].
        double step[3], a = 0.0, b = 0.0, c0 = -kRadius * kRadius;
        for (int c = 0; c < 3; ++c) {
            step[c] = (kind >> c & 1) ? cell : 0.0;
            a += step[c] * step[c];
            b += 2.0 * lower[c] * step[c];
            c0 += lower[c] * lower[c];
        }
        const double root = std::sqrt(b * b - 4.0 * a * c0);
        const double s1 = (-b - root) / (2.0 * a), s2 = (-b + root) / (2.0 * a);
        const double crossing = std::fabs(s1 - share) < std::fabs(s2 - share) ? s1 : s2;
        const double error = std::fabs(crossing - share) * std::sqrt(a);
        worst[kind] = std::max(worst[kind], error);
        ++count[kind];
        EXPECT_LE(error, allowed * (1.0 + 1e-9))
            << "vertex " << p.x << "," << p.y << "," << p.z << " on an edge of kind " << kind << " is " << error / cell
            << " of a cell from the surface";
    }
    for (int kind = 1; kind < 8; ++kind) {
        EXPECT_GT(count[kind], 100) << "edges of kind " << kind << " (worst " << worst[kind] / cell << " of a cell)";
    }
}

TEST(MeshPolygonizer, StopsAtAFailedEvaluationAndSaysWhere)
{
    FunctionField field(unitSphere);
    field.failAfter = 40000;
    MemorySink sink;
    const MeshOutcome outcome = meshOf(field, 32, 1.1, sink);
    ASSERT_EQ(outcome.result, MeshOutcome::Result::FieldFailed);
    EXPECT_EQ(outcome.failure.reason, "planted failure");
    EXPECT_EQ(field.calls, 40001);
}

TEST(MeshPolygonizer, CountsEveryGridNodeOnce)
{
    FunctionField field(unitSphere);
    MemorySink sink;
    const MeshOutcome outcome = meshOf(field, 20, 1.1, sink);
    EXPECT_EQ(outcome.gridEvaluations, 21LL * 21 * 21);
    // Bisection (10 or 11) and the gradient (6) for each vertex.
    EXPECT_GE(outcome.evaluations - outcome.gridEvaluations, 16 * outcome.vertices);
    EXPECT_LE(outcome.evaluations - outcome.gridEvaluations, 17 * outcome.vertices);
}

}  // namespace
