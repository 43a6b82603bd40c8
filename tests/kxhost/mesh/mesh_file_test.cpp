// The PLY and OBJ files, read back byte by byte by the tests' own reader.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "mesh_file.h"
#include "mesh_reading.h"

namespace {

// A tetrahedron with outward faces, and normals that differ from vertex to
// vertex so that a swapped lane shows.
const MeshVertex kVertices[4] = {
    {{0.0, 0.0, 0.0}, {-0.5, -0.5, -0.5}},
    {{1.0, 0.0, 0.0}, {1.0, 0.0, 0.0}},
    {{0.0, 1.0, 0.0}, {0.0, 1.0, 0.0}},
    {{0.0, 0.0, 1.25}, {0.0, 0.0, 1.0}},
};
// Each triangle runs counter-clockwise seen from outside: 0, 2, 1 gives (0, 1, 0) x (1, 0, 0) =
// (0, 0, -1), away from vertex 3. The first one uses only vertices 0 to 2 and the other three all
// use vertex 3, which is what lets writeMesh split the mesh in two pieces.
const MeshTriangle kTriangles[4] = {{{0, 2, 1}}, {{0, 1, 3}}, {{0, 3, 2}}, {{1, 2, 3}}};

// Writes the tetrahedron to a file in the test's temporary folder and returns its path for reading
// back. The two scratch files and the output stay open until finish has returned, and are closed
// here.
std::string writeMesh(MeshFormat format, const std::string& name)
{
    const std::string path = ::testing::TempDir() + name;
    std::FILE* vertices = std::tmpfile();
    std::FILE* triangles = std::tmpfile();
    std::FILE* out = std::fopen(path.c_str(), "wb");
    MeshFileWriter writer(format, vertices, triangles);
    // In two pieces, as the mesher hands them over.
    EXPECT_TRUE(writer.addVertices(kVertices, 3));
    // This triangle arrives before vertex 3, so pieces of the two kinds alternate, yet each vertex
    // still comes before the first triangle that uses it.
    EXPECT_TRUE(writer.addTriangles(kTriangles, 1));
    EXPECT_TRUE(writer.addVertices(kVertices + 3, 1));
    EXPECT_TRUE(writer.addTriangles(kTriangles + 1, 3));
    std::string error;
    EXPECT_TRUE(writer.finish(out, error)) << error;
    // Closing flushes the buffered bytes, which the caller is about to read through a stream of
    // its own.
    std::fclose(out);
    std::fclose(vertices);
    std::fclose(triangles);
    return path;
}

// Compares exactly, without a tolerance: the coordinates and normals used here (0, 0.5, 1, 1.25)
// are all exact in float32. The sizes are asserted first because the loops index four of each.
void expectTheTetrahedron(const ReadMesh& mesh)
{
    ASSERT_EQ(mesh.positions.size(), 4u);
    ASSERT_EQ(mesh.triangles.size(), 4u);
    for (int v = 0; v < 4; ++v) {
        EXPECT_EQ(mesh.positions[v][0], static_cast<float>(kVertices[v].position.x));
        EXPECT_EQ(mesh.positions[v][1], static_cast<float>(kVertices[v].position.y));
        EXPECT_EQ(mesh.positions[v][2], static_cast<float>(kVertices[v].position.z));
        EXPECT_EQ(mesh.normals[v][0], static_cast<float>(kVertices[v].normal.x));
        EXPECT_EQ(mesh.normals[v][1], static_cast<float>(kVertices[v].normal.y));
        EXPECT_EQ(mesh.normals[v][2], static_cast<float>(kVertices[v].normal.z));
    }
    for (int t = 0; t < 4; ++t) {
        for (int c = 0; c < 3; ++c) EXPECT_EQ(mesh.triangles[t][c], kTriangles[t].index[c]);
    }
    EXPECT_EQ(findManifoldFault(mesh), "");
    // Three edges at right angles meet at the origin, so the volume is 1 * 1 * 1.25 / 6, about
    // 0.2083. The positive sign also pins the winding of the faces.
    EXPECT_NEAR(enclosedVolume(mesh), 1.25 / 6.0, 1e-7);
}

TEST(MeshFile, PlyIsBinaryLittleEndianWithFloatVerticesAndIntIndices)
{
    const std::string path = writeMesh(MeshFormat::Ply, "tetrahedron.ply");
    std::ifstream file(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.compare(0, 36, "ply\nformat binary_little_endian 1.0\n"), 0);
    EXPECT_NE(bytes.find("element vertex 4\n"), std::string::npos);
    // A face is one count byte and three 4-byte indices, 1 + 12 = 13 bytes; a vertex is six 4-byte
    // floats, 24 bytes. The body is therefore 96 + 52 = 148 bytes.
    EXPECT_NE(bytes.find("element face 4\nproperty list uchar int vertex_indices\nend_header\n"), std::string::npos);
    // 24 bytes a vertex, 13 a face, after the header.
    EXPECT_EQ(bytes.size() - (bytes.find("end_header\n") + 11), 4u * 24 + 4u * 13);
    ReadMesh mesh;
    std::string error;
    ASSERT_TRUE(readMeshFile(path, mesh, error)) << error;
    expectTheTetrahedron(mesh);
}

TEST(MeshFile, ObjHasVerticesNormalsAndFacesFromOne)
{
    const std::string path = writeMesh(MeshFormat::Obj, "tetrahedron.obj");
    std::ifstream file(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The leading line break ties the match to the start of a line. The normal follows its own
    // vertex directly.
    EXPECT_NE(bytes.find("\nv 0 0 1.25\nvn 0 0 1\n"), std::string::npos);
    // OBJ counts from one, so triangle 0, 2, 1 becomes 1, 3, 2. Position and normal share an
    // index, and the empty middle slot is the texture coordinate.
    EXPECT_NE(bytes.find("\nf 1//1 3//3 2//2\n"), std::string::npos);
    // Every vertex before every face.
    EXPECT_LT(bytes.rfind("\nv "), bytes.find("\nf "));
    ReadMesh mesh;
    std::string error;
    ASSERT_TRUE(readMeshFile(path, mesh, error)) << error;
    expectTheTetrahedron(mesh);
}

// A place or a direction at -0 (or a double too small for a float, of
// either sign) is 0 in the text: "-0" in a file reads as a different
// number to tools that compare text, and is the same place.
TEST(MeshFile, ObjWritesNegativeZeroAsZero)
{
    // -1e-60 and -1e-300 lie below the smallest float32 and round to -0 when narrowed. The
    // normal's -1.0 must keep its sign.
    const MeshVertex vertices[3] = {
        {{-0.0, 0.5, -1e-60}, {-0.0, -0.0, -1.0}},
        {{0.5, -0.0, 0.0}, {-1e-300, 1.0, -0.0}},
        {{0.0, 0.0, -0.0}, {0.0, -0.0, 1.0}},
    };
    const MeshTriangle triangle = {{0, 1, 2}};
    const std::string path = ::testing::TempDir() + "negative_zero.obj";
    std::FILE* vertexScratch = std::tmpfile();
    std::FILE* triangleScratch = std::tmpfile();
    std::FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    MeshFileWriter writer(MeshFormat::Obj, vertexScratch, triangleScratch);
    EXPECT_TRUE(writer.addVertices(vertices, 3));
    EXPECT_TRUE(writer.addTriangles(&triangle, 1));
    std::string error;
    EXPECT_TRUE(writer.finish(out, error)) << error;
    std::fclose(out);
    std::fclose(vertexScratch);
    std::fclose(triangleScratch);
    std::ifstream file(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(bytes.find("\nv 0 0.5 0\nvn 0 0 -1\n"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("\nv 0.5 0 0\nvn 0 1 0\n"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("\nv 0 0 0\nvn 0 0 1\n"), std::string::npos) << bytes;
    // A zero can end at a space or at a line break, so both are searched; a value such as -0.5
    // matches neither.
    EXPECT_EQ(bytes.find("-0 "), std::string::npos) << bytes;
    EXPECT_EQ(bytes.find("-0\n"), std::string::npos) << bytes;
}

TEST(MeshFile, FormatComesFromTheExtension)
{
    struct Row {
        const char* path;
        bool known;
        MeshFormat format;
    };
    // Letter case and folders don't matter, only the last extension counts, and a bare "ply"
    // without a dot is no extension.
    const Row rows[] = {
        {"bulb.ply", true, MeshFormat::Ply},      {"a/b.PLY", true, MeshFormat::Ply},
        {"bulb.obj", true, MeshFormat::Obj},      {"BULB.Obj", true, MeshFormat::Obj},
        {"bulb.stl", false, MeshFormat::Ply},     {"ply", false, MeshFormat::Ply},
        {"bulb.ply.png", false, MeshFormat::Ply}, {"bulb", false, MeshFormat::Ply},
    };
    for (const Row& row : rows) {
        // Set afresh for each row, so an Obj row passes only if the call itself stores the format.
        MeshFormat format = MeshFormat::Ply;
        EXPECT_EQ(meshFormatOf(row.path, format), row.known) << row.path;
        if (row.known) {
            EXPECT_EQ(format, row.format) << row.path;
        }
    }
}

}  // namespace
