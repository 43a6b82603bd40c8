// The mesh files kxhost writes, chosen by the output's extension:
//   .ply  binary little-endian: per vertex float32 x y z nx ny nz, per face
//         a uchar count (3) and three int32 indices
//   .obj  text: "v x y z" and "vn nx ny nz" per vertex, "f a//a b//b c//c"
//         per triangle, indices from 1
// Vertices and triangles arrive interleaved while the mesh is made, but
// both formats want all vertices first (and PLY their counts before
// anything), so each goes into a scratch file of its own; `finish` writes
// the header and then both, in order, to the output.
#pragma once

#include <cstdio>
#include <string>

#include "mesh_polygonizer.h"

enum class MeshFormat { Ply, Obj };

// The format a path's extension names (case does not matter); false for
// any other.
bool meshFormatOf(const std::string& path, MeshFormat& format);

class MeshFileWriter : public MeshSink {
public:
    // The scratch files are open for reading and writing, empty, and owned
    // by the caller, who closes them (and whose system removes them).
    MeshFileWriter(MeshFormat format, std::FILE* vertexScratch, std::FILE* triangleScratch);

    bool addVertices(const MeshVertex* vertices, std::size_t count) override;
    bool addTriangles(const MeshTriangle* triangles, std::size_t count) override;

    // Writes the whole file to `output` (left open). false with the reason
    // in `error` (the system's words) when a write or read failed.
    bool finish(std::FILE* output, std::string& error);

    // A failed write while the mesh was made: the system's reason.
    const std::string& error() const { return error_; }

    long long vertices() const { return vertices_; }
    long long triangles() const { return triangles_; }

private:
    bool write(std::FILE* file, const char* bytes, std::size_t size);

    MeshFormat format_;
    std::FILE* vertexScratch_;
    std::FILE* triangleScratch_;
    long long vertices_ = 0;
    long long triangles_ = 0;
    std::string error_;
};
