// The tests' own reader of kxhost's mesh files and the checks a mesh for
// a 3D program must pass, written apart from the writer: a PLY or OBJ file
// read back from its bytes, and its triangles checked for a closed,
// 2-manifold, outward surface without zero-area triangles.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct ReadMesh {
    std::vector<std::array<float, 3>> positions;
    std::vector<std::array<float, 3>> normals;
    std::vector<std::array<int64_t, 3>> triangles;  // from 0
};

// false with the reason in `error`.
bool readMeshFile(const std::string& path, ReadMesh& mesh, std::string& error);

// Every edge in exactly two triangles, once each way (closed, and every
// triangle turned alike); around every vertex one fan of triangles (no two
// sheets through it); no triangle of zero area in the file's floats; every
// index in range and every vertex used. The first fault found, or empty.
std::string findManifoldFault(const ReadMesh& mesh);

// The volume enclosed (positive when the faces point outwards) and the area.
double enclosedVolume(const ReadMesh& mesh);
double surfaceArea(const ReadMesh& mesh);
