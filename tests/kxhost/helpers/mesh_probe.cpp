// Reads a mesh file kxhost wrote and checks it with the tests' own code:
//   mesh_probe FILE                        closed, 2-manifold, outward, no zero-area triangle
//   mesh_probe FILE SHAPE TOLERANCE R B    and every vertex within 1e-6 of the solid's surface
//                                          (or, where the surface all but touches a node of the
//                                          grid of R cells over [-B, B]^3, held B / 2^19 off that
//                                          node and within that and 1e-6 of the surface), its
//                                          normal outward (and every face, on the sphere and the
//                                          torus), its area and volume
//                                          within TOLERANCE (a share) of the exact ones
//   mesh_probe FILE sphere-cut B           the unit sphere cut by the cube [-B, B]^3: every
//                                          vertex on the sphere or on the cube's faces
// SHAPE: sphere (unit), torus (radii 0.6 and 0.25 about y), box (half sizes
// 0.7, 0.45, 0.55), as the fixture modules compute them. Prints the counts,
// area and volume; exit status 1 with the first fault.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "mesh_reading.h"
#include "shape_toolkit.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kOnSurface = 1e-6;

struct Solid {
    const char* name;
    double (*distance)(const Vector&);
    double area;
    double volume;
    bool smooth;
};

double sphere(const Vector& p)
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

const Solid kSolids[] = {
    {"sphere", sphere, 4.0 * kPi, 4.0 / 3.0 * kPi, true},
    {"torus", torus, 4.0 * kPi* kPi * 0.6 * 0.25, 2.0 * kPi* kPi * 0.6 * 0.25 * 0.25, true},
    {"box", box, 8.0 * (0.7 * 0.45 + 0.45 * 0.55 + 0.55 * 0.7), 8.0 * 0.7 * 0.45 * 0.55, false},
};

Vector gradientOf(double (*distance)(const Vector&), const Vector& p)
{
    const double h = 1e-6;
    return {distance({p.x + h, p.y, p.z}) - distance({p.x - h, p.y, p.z}),
            distance({p.x, p.y + h, p.z}) - distance({p.x, p.y - h, p.z}),
            distance({p.x, p.y, p.z + h}) - distance({p.x, p.y, p.z - h})};
}

Vector at(const ReadMesh& mesh, int64_t index)
{
    const auto& p = mesh.positions[static_cast<std::size_t>(index)];
    return {p[0], p[1], p[2]};
}

int fault(const std::string& path, const std::string& what)
{
    std::fprintf(stderr, "mesh_probe: %s: %s\n", path.c_str(), what.c_str());
    return 1;
}

std::string text(const Vector& p)
{
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "(%.9g, %.9g, %.9g)", p.x, p.y, p.z);
    return buffer;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 4 && argc != 6) {
        std::fprintf(stderr, "usage: mesh_probe FILE [SHAPE TOLERANCE R B | sphere-cut B]\n");
        return 2;
    }
    const std::string path = argv[1];
    ReadMesh mesh;
    std::string error;
    if (!readMeshFile(path, mesh, error)) return fault(path, error);
    const std::string manifold = findManifoldFault(mesh);
    if (!manifold.empty()) return fault(path, manifold);
    const double area = surfaceArea(mesh), volume = enclosedVolume(mesh);
    if (!(volume > 0.0))
        return fault(path, "encloses a volume of " + std::to_string(volume) + ": its faces point inwards");
    std::printf("%zu vertices, %zu triangles, closed manifold outward, area %.6f, volume %.6f\n", mesh.positions.size(),
                mesh.triangles.size(), area, volume);
    if (argc == 2) return 0;

    const std::string shape = argv[2];
    const double parameter = std::atof(argv[3]);
    if (shape == "sphere-cut") {
        for (std::size_t v = 0; v < mesh.positions.size(); ++v) {
            const Vector p = at(mesh, static_cast<int64_t>(v));
            const double face = std::max({std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
            if (face > parameter) return fault(path, "vertex " + text(p) + " lies outside the cube");
            const bool onSphere = std::fabs(sphere(p)) <= kOnSurface;
            const bool onFace = parameter - face <= 1e-3 * parameter && sphere(p) < 0.0;
            if (!onSphere && !onFace)
                return fault(path, "vertex " + text(p) + " is neither on the sphere nor on a face");
        }
        return 0;
    }
    const Solid* solid = nullptr;
    for (const Solid& candidate : kSolids) {
        if (shape == candidate.name) solid = &candidate;
    }
    if (solid == nullptr) return fault(path, "no shape " + shape);
    if (argc != 6) return fault(path, "a shape needs its grid: SHAPE TOLERANCE R B");
    const double resolution = std::atof(argv[4]), bound = std::atof(argv[5]);
    const double margin = bound / (1 << 19);
    double worst = 0.0;
    long heldOff = 0;
    for (std::size_t v = 0; v < mesh.positions.size(); ++v) {
        const Vector p = at(mesh, static_cast<int64_t>(v));
        const double off = std::fabs(solid->distance(p));
        if (off > kOnSurface) {
            // The nearest node of the grid.
            const auto nearest = [&](double c) {
                return bound *
                       ((2.0 * std::nearbyint((c + bound) * resolution / (2.0 * bound)) - resolution) / resolution);
            };
            const Vector node{nearest(p.x), nearest(p.y), nearest(p.z)};
            const double fromNode = vectorLength(subtractVectors(p, node));
            if (off > margin + kOnSurface || fromNode > 1.01 * margin) {
                return fault(path, "vertex " + text(p) + " lies " + std::to_string(off) + " off the surface, " +
                                       std::to_string(fromNode) + " from the nearest node");
            }
            ++heldOff;
        } else {
            worst = std::max(worst, off);
        }
        const auto& n = mesh.normals[v];
        const Vector outward = normalizeVector(gradientOf(solid->distance, p));
        if (dotProduct(Vector{n[0], n[1], n[2]}, outward) <= 0.5) {
            return fault(path, "the normal at " + text(p) + " does not point outwards");
        }
    }
    // Face by face where the surface is smooth; at the box's edges and
    // corners the triangles that cut them lean either way, and their turn
    // is pinned by the manifold check with the positive volume above.
    for (std::size_t t = 0; solid->smooth && t < mesh.triangles.size(); ++t) {
        const auto& tri = mesh.triangles[t];
        const Vector a = at(mesh, tri[0]), b = at(mesh, tri[1]), c = at(mesh, tri[2]);
        const Vector face = crossProduct(subtractVectors(b, a), subtractVectors(c, a));
        const Vector centre = scaleVector(addVectors(addVectors(a, b), c), 1.0 / 3.0);
        if (dotProduct(face, gradientOf(solid->distance, centre)) <= 0.0) {
            return fault(path, "triangle " + std::to_string(t) + " at " + text(centre) + " faces inwards");
        }
    }
    const double areaError = std::fabs(area - solid->area) / solid->area;
    const double volumeError = std::fabs(volume - solid->volume) / solid->volume;
    std::printf("vertices at most %.3g off the surface (%ld held off a node); area %.6f of %.6f (%.2e off), volume "
                "%.6f of %.6f (%.2e off)\n",
                worst, heldOff, area, solid->area, areaError, volume, solid->volume, volumeError);
    if (areaError > parameter) return fault(path, "the area is " + std::to_string(areaError) + " off");
    if (volumeError > parameter) return fault(path, "the volume is " + std::to_string(volumeError) + " off");
    return 0;
}
