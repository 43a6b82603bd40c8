// The tests' own manifold check on meshes made by hand with one fault each:
// a check that passes everything proves nothing.
#include <gtest/gtest.h>

#include "mesh_reading.h"

namespace {

// A tetrahedron with outward faces, its vertices from `first`.
void addTetrahedron(ReadMesh& mesh, float dx)
{
    const int64_t first = static_cast<int64_t>(mesh.positions.size());
    mesh.positions.push_back({dx + 0.0f, 0.0f, 0.0f});
    mesh.positions.push_back({dx + 1.0f, 0.0f, 0.0f});
    mesh.positions.push_back({dx + 0.0f, 1.0f, 0.0f});
    mesh.positions.push_back({dx + 0.0f, 0.0f, 1.0f});
    for (int n = 0; n < 4; ++n) mesh.normals.push_back({0.0f, 0.0f, 1.0f});
    mesh.triangles.push_back({first, first + 2, first + 1});
    mesh.triangles.push_back({first, first + 1, first + 3});
    mesh.triangles.push_back({first, first + 3, first + 2});
    mesh.triangles.push_back({first + 1, first + 2, first + 3});
}

TEST(MeshReading, FindsEachFaultOfAMeshMadeByHand)
{
    ReadMesh good;
    addTetrahedron(good, 0.0f);
    EXPECT_EQ(findManifoldFault(good), "");
    EXPECT_NEAR(enclosedVolume(good), 1.0 / 6.0, 1e-7);

    ReadMesh open = good;
    open.triangles.pop_back();
    EXPECT_NE(findManifoldFault(open).find("open"), std::string::npos) << findManifoldFault(open);

    ReadMesh flipped = good;
    std::swap(flipped.triangles[3][1], flipped.triangles[3][2]);
    EXPECT_NE(findManifoldFault(flipped).find("same way"), std::string::npos) << findManifoldFault(flipped);

    ReadMesh inwards = good;
    for (auto& triangle : inwards.triangles) std::swap(triangle[1], triangle[2]);
    EXPECT_EQ(findManifoldFault(inwards), "");
    EXPECT_LT(enclosedVolume(inwards), 0.0);

    ReadMesh flat = good;
    flat.positions[3] = {0.5f, 0.5f, 0.0f};
    flat.positions[2] = {0.25f, 0.25f, 0.0f};
    EXPECT_NE(findManifoldFault(flat).find("zero area"), std::string::npos) << findManifoldFault(flat);

    // Two tetrahedra sharing one vertex: closed, every edge in two
    // triangles, and still not a manifold there.
    ReadMesh bowtie;
    addTetrahedron(bowtie, 0.0f);
    addTetrahedron(bowtie, -1.0f);
    for (auto& triangle : bowtie.triangles) {
        for (int64_t& index : triangle) {
            if (index == 5) index = 0;  // the second's (0, 0, 0) is the first's
        }
    }
    bowtie.positions[5] = {-7.0f, 7.0f, 7.0f};  // no longer used
    EXPECT_NE(findManifoldFault(bowtie).find("is in no triangle"), std::string::npos) << findManifoldFault(bowtie);
    bowtie.positions.erase(bowtie.positions.begin() + 5);
    bowtie.normals.pop_back();
    for (auto& triangle : bowtie.triangles) {
        for (int64_t& index : triangle) {
            if (index > 5) --index;
        }
    }
    EXPECT_NE(findManifoldFault(bowtie).find("two sheets"), std::string::npos) << findManifoldFault(bowtie);
}

}  // namespace
