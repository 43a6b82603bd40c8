/*
 * Turns batches of vertices and triangles into PLY or OBJ bytes and assembles them into one mesh
 * file. Each add call encodes its batch in memory, raises a running count and appends the bytes to
 * that kind's scratch stream. The final step writes a header from those counts, then copies the
 * vertex scratch and the triangle scratch behind it, so it must come after the last batch. Every
 * write to a stream goes through one helper, which keeps the reason for a failure.
 */
#include "mesh_file.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <vector>

namespace {

// The PLY branches copy floats and indices with memcpy, so their size in memory is their size in
// the file.
static_assert(sizeof(float) == 4 && sizeof(int32_t) == 4, "PLY's float and int are 32 bits");
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the PLY writer copies little-endian floats and integers as they are"
#endif

std::string lowerCase(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// The size test comes first because the subtraction would wrap around for a text shorter than its
// ending.
bool endsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::string reasonOf(int error)
{
    return error != 0 ? std::strerror(error) : "a write failed";
}

// The shortest text that reads back as the same float.
char* appendFloat(char* out, char* end, float value)
{
    // -0 and 0 are the same place; the file says 0.
    if (value == 0.0f) value = 0.0f;
    return std::to_chars(out, end, value).ptr;
}

char* appendIndex(char* out, char* end, long long value)
{
    return std::to_chars(out, end, value).ptr;
}

}  // namespace

// Only the end of the path counts: "a.obj.PLY" is Ply. `format` is left untouched when the result
// is false.
bool meshFormatOf(const std::string& path, MeshFormat& format)
{
    const std::string lower = lowerCase(path);
    if (endsWith(lower, ".ply")) {
        format = MeshFormat::Ply;
        return true;
    }
    if (endsWith(lower, ".obj")) {
        format = MeshFormat::Obj;
        return true;
    }
    return false;
}

MeshFileWriter::MeshFileWriter(MeshFormat format, std::FILE* vertexScratch, std::FILE* triangleScratch)
    : format_(format), vertexScratch_(vertexScratch), triangleScratch_(triangleScratch)
{}

bool MeshFileWriter::write(std::FILE* file, const char* bytes, std::size_t size)
{
    // Cleared so that a short write which sets no errno isn't reported with an older call's error.
    errno = 0;
    if (size == 0 || std::fwrite(bytes, 1, size, file) == size) return true;
    error_ = reasonOf(errno);
    return false;
}

bool MeshFileWriter::addVertices(const MeshVertex* vertices, std::size_t count)
{
    std::vector<char> buffer;
    if (format_ == MeshFormat::Ply) {
        // 24 bytes a vertex: six floats of 4 bytes, without padding.
        buffer.resize(count * 24);
        for (std::size_t v = 0; v < count; ++v) {
            const float values[6] = {
                static_cast<float>(vertices[v].position.x), static_cast<float>(vertices[v].position.y),
                static_cast<float>(vertices[v].position.z), static_cast<float>(vertices[v].normal.x),
                static_cast<float>(vertices[v].normal.y),   static_cast<float>(vertices[v].normal.z)};
            std::memcpy(&buffer[v * 24], values, 24);
        }
    } else {
        // "v " and "vn " lines: at most 6 floats of 16 characters and the words.
        buffer.resize(count * 128);
        // The longest vertex takes 1 + 3 * 17 + 3 + 3 * 17 + 1 = 107 characters, so 128 each
        // leaves the unchecked writes through `out` room.
        char* out = buffer.data();
        char* const end = buffer.data() + buffer.size();
        for (std::size_t v = 0; v < count; ++v) {
            const Vector& p = vertices[v].position;
            const Vector& n = vertices[v].normal;
            *out++ = 'v';
            for (const double value : {p.x, p.y, p.z}) {
                *out++ = ' ';
                out = appendFloat(out, end, static_cast<float>(value));
            }
            std::memcpy(out, "\nvn", 3);
            out += 3;
            for (const double value : {n.x, n.y, n.z}) {
                *out++ = ' ';
                out = appendFloat(out, end, static_cast<float>(value));
            }
            *out++ = '\n';
        }
        buffer.resize(static_cast<std::size_t>(out - buffer.data()));
    }
    // Counted before the write, so after a failure the count includes the batch that failed.
    vertices_ += static_cast<long long>(count);
    return write(vertexScratch_, buffer.data(), buffer.size());
}

bool MeshFileWriter::addTriangles(const MeshTriangle* triangles, std::size_t count)
{
    std::vector<char> buffer;
    if (format_ == MeshFormat::Ply) {
        // 13 bytes a triangle: the corner count in one byte, then three 4-byte indices from 0.
        buffer.resize(count * 13);
        for (std::size_t t = 0; t < count; ++t) {
            buffer[t * 13] = 3;
            std::memcpy(&buffer[t * 13 + 1], triangles[t].index, 12);
        }
    } else {
        // "f a//a b//b c//c": three indices of at most 10 digits, twice.
        buffer.resize(count * 80);
        // At most 1 + 3 * (1 + 10 + 2 + 10) + 1 = 71 characters a triangle, within the 80
        // reserved.
        char* out = buffer.data();
        char* const end = buffer.data() + buffer.size();
        for (std::size_t t = 0; t < count; ++t) {
            *out++ = 'f';
            for (const int32_t index : triangles[t].index) {
                *out++ = ' ';
                // Widened before adding 1, because the largest int32 index would overflow. Index 0
                // becomes "1//1": a vertex and its normal share one number.
                out = appendIndex(out, end, static_cast<long long>(index) + 1);
                *out++ = '/';
                *out++ = '/';
                out = appendIndex(out, end, static_cast<long long>(index) + 1);
            }
            *out++ = '\n';
        }
        buffer.resize(static_cast<std::size_t>(out - buffer.data()));
    }
    triangles_ += static_cast<long long>(count);
    return write(triangleScratch_, buffer.data(), buffer.size());
}

// A true result means that `output` accepted every byte; the stream isn't flushed here.
bool MeshFileWriter::finish(std::FILE* output, std::string& error)
{
    char header[512];
    if (format_ == MeshFormat::Ply) {
        std::snprintf(header, sizeof header,
                      "ply\nformat binary_little_endian 1.0\ncomment written by kxhost mesh\nelement vertex %lld\n"
                      "property float x\nproperty float y\nproperty float z\nproperty float nx\nproperty float ny\n"
                      "property float nz\nelement face %lld\nproperty list uchar int vertex_indices\nend_header\n",
                      vertices_, triangles_);
    } else {
        std::snprintf(header, sizeof header, "# written by kxhost mesh: %lld vertices, %lld triangles\n", vertices_,
                      triangles_);
    }
    if (!write(output, header, std::strlen(header))) {
        error = error_;
        return false;
    }
    std::vector<char> buffer(1 << 20);
    for (std::FILE* scratch : {vertexScratch_, triangleScratch_}) {
        errno = 0;
        // The flush brings out write errors still hidden in the stream's buffer, and the seek is
        // required between writing a stream and reading it.
        if (std::fflush(scratch) != 0 || std::fseek(scratch, 0, SEEK_SET) != 0) {
            error = reasonOf(errno);
            return false;
        }
        for (;;) {
            const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), scratch);
            if (got > 0 && !write(output, buffer.data(), got)) {
                error = error_;
                return false;
            }
            // A short read is either the end or an error, and ferror tells which. A scratch of
            // exactly 1 MiB takes a second read, which returns 0.
            if (got < buffer.size()) {
                if (std::ferror(scratch)) {
                    error = reasonOf(errno);
                    return false;
                }
                break;
            }
        }
    }
    return true;
}
