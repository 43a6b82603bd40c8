/*
 * Reads a PLY or OBJ file whole into memory, parses it into a ReadMesh and measures the result.
 * readMeshFile picks the parser by the path's ending, and both parsers leave triangles with
 * indices from 0, so the checks need not know the format. The parsers do not compare indices with
 * the vertex count; findManifoldFault does, so it has to pass before enclosedVolume or
 * surfaceArea, which look positions up unchecked. Errors come back as text: `return error = "...",
 * false` sets the reason and returns false in one statement.
 */
#include "mesh_reading.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unordered_map>

namespace {

// Accepts one fixed layout only: little-endian floats x y z nx ny nz for a vertex, then a count
// byte and three ints for a face. On failure the mesh may already hold the records read before it.
bool readPly(const std::string& bytes, ReadMesh& mesh, std::string& error)
{
    const std::size_t end = bytes.find("end_header\n");
    if (end == std::string::npos) return error = "no end_header", false;
    std::istringstream header(bytes.substr(0, end));
    std::string line;
    // -1 marks an element the header has not named, which is refused below; a count of 0 passes.
    long long vertices = -1, faces = -1;
    std::vector<std::string> vertexProperties;
    std::string faceProperty;
    std::string element;
    std::getline(header, line);
    if (line != "ply") return error = "does not start with ply", false;
    while (std::getline(header, line)) {
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "format") {
            std::string format;
            words >> format;
            if (format != "binary_little_endian") return error = "format " + format, false;
        } else if (word == "element") {
            words >> element;
            if (element == "vertex")
                words >> vertices;
            else if (element == "face")
                words >> faces;
            else
                return error = "element " + element, false;
        } else if (word == "property") {
            std::string type;
            words >> type;
            // A property belongs to the element line last read, so `element` has to outlive the
            // loop's turn.
            if (element == "vertex") {
                std::string name;
                words >> name;
                if (type != "float") return error = "vertex property of type " + type, false;
                vertexProperties.push_back(name);
            } else {
                std::string count, index, name;
                words >> count >> index >> name;
                faceProperty = type + " " + count + " " + index + " " + name;
            }
        }
    }
    // Names are compared in order too, because the records below are read by position.
    const std::vector<std::string> expected = {"x", "y", "z", "nx", "ny", "nz"};
    if (vertexProperties != expected) return error = "vertex properties are not x y z nx ny nz", false;
    if (faceProperty != "list uchar int vertex_indices") return error = "face property '" + faceProperty + "'", false;
    if (vertices < 0 || faces < 0) return error = "no counts", false;
    // 11 is the length of "end_header" with its newline, so `at` is the first byte of binary data.
    std::size_t at = end + 11;
    // A vertex is 6 floats of 4 bytes, a face 1 count byte and 3 ints of 4 bytes. 4 vertices and 4
    // faces need 96 + 52 = 148 bytes.
    const std::size_t need = static_cast<std::size_t>(vertices) * 24 + static_cast<std::size_t>(faces) * 13;
    // The exact match refuses both a cut file and trailing bytes, and it lets the two loops below
    // read without checking bounds.
    if (bytes.size() - at != need) {
        return error = "holds " + std::to_string(bytes.size() - at) + " bytes after the header, not " +
                       std::to_string(need),
               false;
    }
    for (long long v = 0; v < vertices; ++v, at += 24) {
        float values[6];
        // Copied as they lie in the file, so the values are right on a little-endian host.
        std::memcpy(values, bytes.data() + at, 24);
        mesh.positions.push_back({values[0], values[1], values[2]});
        mesh.normals.push_back({values[3], values[4], values[5]});
    }
    for (long long f = 0; f < faces; ++f, at += 13) {
        if (bytes[at] != 3) return error = "face " + std::to_string(f) + " is no triangle", false;
        int32_t index[3];
        // The ints start one byte into a 13-byte record and are mostly unaligned, so they are
        // copied rather than read through a pointer.
        std::memcpy(index, bytes.data() + at + 1, 12);
        mesh.triangles.push_back({index[0], index[1], index[2]});
    }
    return true;
}

// Knows only v, vn and f lines, comments and empty lines; any other kind is refused with its line
// number, so new output of the writer cannot pass unread.
bool readObj(const std::string& bytes, ReadMesh& mesh, std::string& error)
{
    std::istringstream lines(bytes);
    std::string line;
    long number = 0;
    while (std::getline(lines, line)) {
        ++number;
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "v" || kind == "vn") {
            std::array<float, 3> value{};
            if (!(words >> value[0] >> value[1] >> value[2])) return error = "line " + std::to_string(number), false;
            (kind == "v" ? mesh.positions : mesh.normals).push_back(value);
        } else if (kind == "f") {
            std::array<int64_t, 3> triangle{};
            for (int64_t& index : triangle) {
                std::string corner;
                words >> corner;
                long long vertex = 0, normal = 0;
                char rest = 0;
                // The trailing %c catches leftovers: "5//5" converts two values and passes,
                // "5//5x" converts three and fails. A missing corner leaves an empty string, which
                // converts none and fails as well.
                if (std::sscanf(corner.c_str(), "%lld//%lld%c", &vertex, &normal, &rest) != 2 || vertex != normal) {
                    return error = "line " + std::to_string(number) + ": corner '" + corner + "' is not a//a", false;
                }
                // OBJ counts from 1, so "5//5" becomes index 4. A 0 becomes -1, which
                // findManifoldFault reports as out of range.
                index = vertex - 1;
            }
            std::string more;
            if (words >> more) return error = "line " + std::to_string(number) + ": more than three corners", false;
            mesh.triangles.push_back(triangle);
        } else {
            return error = "line " + std::to_string(number) + ": '" + kind + "'", false;
        }
    }
    // Corners use one number for vertex and normal, so the two lists must run in parallel.
    if (mesh.normals.size() != mesh.positions.size()) return error = "not one normal a vertex", false;
    return true;
}

// One component of a x b. Axis 0 takes i = 1 and j = 2, giving a[1] * b[2] - a[2] * b[1]; the
// remainder wraps the other two axes round.
double cross(const std::array<double, 3>& a, const std::array<double, 3>& b, int axis)
{
    const int i = (axis + 1) % 3, j = (axis + 2) % 3;
    return a[i] * b[j] - a[j] * b[i];
}

// Widens to double, so that differences and products are not rounded to float. The index must be
// in range already.
std::array<double, 3> point(const ReadMesh& mesh, int64_t index)
{
    const std::array<float, 3>& p = mesh.positions[static_cast<std::size_t>(index)];
    return {p[0], p[1], p[2]};
}

}  // namespace

bool readMeshFile(const std::string& path, ReadMesh& mesh, std::string& error)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) return error = "cannot open " + path, false;
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Cleared only once the file is open: a path that cannot be opened leaves the caller's mesh as
    // it was.
    mesh = ReadMesh{};
    // The ending is case-sensitive, and every other name is read as OBJ.
    const bool ply = path.size() > 4 && path.compare(path.size() - 4, 4, ".ply") == 0;
    return ply ? readPly(bytes, mesh, error) : readObj(bytes, mesh, error);
}

// Works in two passes: the first checks each triangle alone and records its directed edges, the
// second uses those edges to look for open borders and for vertices where sheets touch. The order
// matters, since later steps rely on what earlier ones have ruled out.
std::string findManifoldFault(const ReadMesh& mesh)
{
    const int64_t count = static_cast<int64_t>(mesh.positions.size());
    if (mesh.triangles.empty()) return "no triangles";
    std::vector<char> used(static_cast<std::size_t>(count), 0);
    std::unordered_map<uint64_t, int64_t> directed;  // edge -> the triangle's third vertex
    directed.reserve(mesh.triangles.size() * 3);
    // Packs an edge into one number that the second pass can split again. With 4 vertices, edge
    // 2-3 is 2 * 4 + 3 = 11, and 11 / 4 = 2, 11 % 4 = 3. This is unique only for indices below
    // `count`, so the range check comes first.
    const auto key = [&](int64_t a, int64_t b) {
        return static_cast<uint64_t>(a) * static_cast<uint64_t>(count) + static_cast<uint64_t>(b);
    };
    for (std::size_t t = 0; t < mesh.triangles.size(); ++t) {
        const std::array<int64_t, 3>& tri = mesh.triangles[t];
        for (int64_t index : tri) {
            if (index < 0 || index >= count)
                return "triangle " + std::to_string(t) + " has index " + std::to_string(index) + " out of range";
            used[static_cast<std::size_t>(index)] = 1;
        }
        if (tri[0] == tri[1] || tri[1] == tri[2] || tri[0] == tri[2])
            return "triangle " + std::to_string(t) + " repeats a vertex";
        const std::array<double, 3> a = point(mesh, tri[0]), b = point(mesh, tri[1]), c = point(mesh, tri[2]);
        const std::array<double, 3> u{b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        if (cross(u, v, 0) == 0.0 && cross(u, v, 1) == 0.0 && cross(u, v, 2) == 0.0) {
            return "triangle " + std::to_string(t) + " has zero area";
        }
        // emplace fails when the key is there already. Neighbours turned alike run along their
        // shared edge in opposite directions, so a second a-b means a flipped or a third triangle.
        for (int e = 0; e < 3; ++e) {
            if (!directed.emplace(key(tri[e], tri[(e + 1) % 3]), tri[(e + 2) % 3]).second) {
                return "edge " + std::to_string(tri[e]) + "-" + std::to_string(tri[(e + 1) % 3]) +
                       " runs the same way in two triangles (more than two triangles, or turned differently)";
            }
        }
    }
    for (int64_t v = 0; v < count; ++v) {
        if (!used[static_cast<std::size_t>(v)]) return "vertex " + std::to_string(v) + " is in no triangle";
    }
    // Each directed edge a-b needs b-a: then every edge has two triangles.
    // Around vertex v, triangle (v, a, b) leads from a to b; one fan means
    // one cycle through all its neighbours.
    std::unordered_map<int64_t, std::vector<std::pair<int64_t, int64_t>>> around;
    for (const auto& entry : directed) {
        const int64_t a = static_cast<int64_t>(entry.first / static_cast<uint64_t>(count));
        const int64_t b = static_cast<int64_t>(entry.first % static_cast<uint64_t>(count));
        if (directed.find(key(b, a)) == directed.end()) {
            return "edge " + std::to_string(a) + "-" + std::to_string(b) + " has one triangle: the mesh is open there";
        }
        around[a].push_back({b, entry.second});
    }
    for (const auto& entry : around) {
        std::unordered_map<int64_t, int64_t> next;
        // Maps each neighbour to the one after it. Every edge has its reverse by now, so the walk
        // finds each neighbour it reaches as a key.
        for (const auto& step : entry.second) next[step.first] = step.second;
        int64_t at = entry.second.front().first;
        std::size_t steps = 0;
        do {
            at = next[at];
            ++steps;
        } while (at != entry.second.front().first && steps <= entry.second.size());
        // A walk that comes back early has missed some triangles: two tetrahedra joined at a
        // vertex give 6 triangles around it but a fan of 3.
        if (steps != entry.second.size()) {
            return "vertex " + std::to_string(entry.first) + " joins two sheets (" +
                   std::to_string(entry.second.size()) + " triangles around it, one fan of " + std::to_string(steps) +
                   ")";
        }
    }
    return std::string();
}

// Sums the signed volumes of the tetrahedra from the origin to each triangle. The parts outside
// the surface cancel only when the mesh is closed and turned alike.
double enclosedVolume(const ReadMesh& mesh)
{
    double volume = 0.0;
    for (const std::array<int64_t, 3>& tri : mesh.triangles) {
        const std::array<double, 3> a = point(mesh, tri[0]), b = point(mesh, tri[1]), c = point(mesh, tri[2]);
        // a . (b x c) is six times one tetrahedron's volume. For the unit corner tetrahedron the
        // three faces through the origin give 0 and the slanted one gives 1, hence 1/6.
        volume += a[0] * cross(b, c, 0) + a[1] * cross(b, c, 1) + a[2] * cross(b, c, 2);
    }
    return volume / 6.0;
}

double surfaceArea(const ReadMesh& mesh)
{
    double area = 0.0;
    for (const std::array<int64_t, 3>& tri : mesh.triangles) {
        const std::array<double, 3> a = point(mesh, tri[0]), b = point(mesh, tri[1]), c = point(mesh, tri[2]);
        const std::array<double, 3> u{b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        // The length of u x v is the area of the parallelogram, twice the triangle's. Unlike the
        // volume, it does not depend on how the triangle is turned.
        area += 0.5 * std::sqrt(cross(u, v, 0) * cross(u, v, 0) + cross(u, v, 1) * cross(u, v, 1) +
                                cross(u, v, 2) * cross(u, v, 2));
    }
    return area;
}
