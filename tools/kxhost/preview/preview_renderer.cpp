#include "preview_renderer.h"

#include <algorithm>
#include <cmath>
#include <system_error>
#include <thread>

namespace {

struct V3 {
    double x, y, z;
};
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(V3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
V3 normalize(V3 a)
{
    const double length = std::sqrt(dot(a, a));
    return length > 0 ? a * (1.0 / length) : V3{0, 1, 0};
}

// What the node hands back where its estimate is not finite.
constexpr double kNonFinite = 10000.0;
// The fractal lies inside this sphere for every power the node allows.
constexpr double kBoundingRadius = 1.75;
constexpr int kMaxMarchSteps = 600;
// The estimate falls far below the true distance near the surface (a few
// thousandths a tenth away at three iterations), so a hit is declared only
// where it is really small, not where it drops below a pixel footprint.
constexpr double kHitDistance = 2e-4;
// Steps never exceed this: the estimate is only a bound near the surface,
// and 10000 says nothing about the distance at all.
constexpr double kMaxStep = 0.08;
constexpr double kStepWhereUnknown = 0.004;
// The estimate keeps its angles in single precision, which makes the field
// step-like below about 1e-3; normals are taken across wider differences.
constexpr double kNormalStep = 0.004;

struct Field {
    DistanceField distance;
    void* context;
    double power;
    double iterations;
    long long evaluations;

    double at(V3 p)
    {
        ++evaluations;
        return distance(context, Vector{p.x, p.y, p.z}, power, iterations);
    }
};

bool intersectSphere(V3 origin, V3 direction, double radius, double& t0, double& t1)
{
    const double b = dot(origin, direction);
    const double c = dot(origin, origin) - radius * radius;
    const double discriminant = b * b - c;
    if (discriminant < 0) return false;
    const double root = std::sqrt(discriminant);
    t0 = -b - root;
    t1 = -b + root;
    return t1 > 0;
}

// Sphere tracing from where the ray enters the bounding sphere; true on a
// hit, with `t` along the ray.
bool march(Field& field, V3 origin, V3 direction, double& t)
{
    double t0, t1;
    if (!intersectSphere(origin, direction, kBoundingRadius, t0, t1)) return false;
    t = std::max(t0, 0.0);
    for (int i = 0; i < kMaxMarchSteps && t < t1; ++i) {
        const double d = field.at(origin + direction * t);
        if (d == kNonFinite) {
            t += kStepWhereUnknown;
            continue;
        }
        if (d < kHitDistance) return true;
        t += std::min(d, kMaxStep);
    }
    return false;
}

V3 normalAt(Field& field, V3 p, double centre, double h)
{
    const V3 k[4] = {{1, -1, -1}, {-1, -1, 1}, {-1, 1, -1}, {1, 1, 1}};
    V3 n{0, 0, 0};
    for (const V3& offset : k) {
        double d = field.at(p + offset * h);
        if (d == kNonFinite) d = centre;
        n = n + offset * d;
    }
    return normalize(n);
}

double softShadow(Field& field, V3 p, V3 light)
{
    double shade = 1.0;
    double t = 0.01;
    for (int i = 0; i < 24 && t < 2.5; ++i) {
        double d = field.at(p + light * t);
        if (d == kNonFinite) d = 0.02;
        if (d < 1e-4) return 0.0;
        shade = std::min(shade, 10.0 * d / t);
        t += std::clamp(d, 0.01, 0.2);
    }
    return std::clamp(shade, 0.0, 1.0);
}

double ambientOcclusion(Field& field, V3 p, V3 n)
{
    double occlusion = 0.0;
    double weight = 1.0;
    for (int i = 1; i <= 5; ++i) {
        const double h = 0.012 * i;
        double d = field.at(p + n * h);
        if (d == kNonFinite) d = h;
        occlusion += (h - std::min(d, h)) * weight;
        weight *= 0.7;
    }
    return std::clamp(1.0 - 9.0 * occlusion, 0.0, 1.0);
}

unsigned char toByte(double linear)
{
    const double srgb = std::pow(std::clamp(linear, 0.0, 1.0), 1.0 / 2.2);
    return static_cast<unsigned char>(std::lround(srgb * 255.0));
}

struct Basis {
    V3 eye, forward, right, up;
    double tanHalf;
};

// The linear colour seen along the ray through (x, y) of the tile, in
// pixels from its top left corner.
V3 shadeRay(Field& field, const Basis& basis, const TileSettings& tile, double x, double y)
{
    const double aspect = static_cast<double>(tile.width) / tile.height;
    const double u = (x / tile.width * 2.0 - 1.0) * basis.tanHalf * aspect;
    const double v = (1.0 - y / tile.height * 2.0) * basis.tanHalf;
    const V3 direction = normalize(basis.forward + basis.right * u + basis.up * v);
    const double pixelAngle = 2.0 * basis.tanHalf / tile.height;

    double r, g, b;
    double t;
    if (march(field, basis.eye, direction, t)) {
        const V3 p = basis.eye + direction * t;
        const double centre = field.at(p);
        const V3 n = normalAt(field, p, centre, std::max(kNormalStep, pixelAngle * t));
        const V3 light = normalize(V3{0.55, 0.8, 0.35});
        const double diffuse = std::max(0.0, dot(n, light));
        const double shadow = diffuse > 0 ? softShadow(field, p + n * 0.002, light) : 0.0;
        const double occlusion = ambientOcclusion(field, p, n);
        const double radius = std::sqrt(dot(p, p));
        // Base colour from the distance to the centre: warm bulbs, cool crevices.
        const double warm = std::clamp((radius - 0.6) * 1.6, 0.0, 1.0);
        const V3 base{0.35 + 0.55 * warm, 0.45 + 0.25 * warm, 0.75 - 0.45 * warm};
        const double sky = 0.5 + 0.5 * n.y;
        const double key = 1.6 * diffuse * shadow;
        const double fill = 0.4 * sky * occlusion;
        r = base.x * (key + fill);
        g = base.y * (key + fill);
        b = base.z * (key + fill * 1.15);
    } else {
        const double fade = 0.5 + 0.5 * direction.y;
        r = 0.05 + 0.05 * fade;
        g = 0.06 + 0.07 * fade;
        b = 0.09 + 0.12 * fade;
    }
    return {r, g, b};
}

// samples x samples rays spread evenly over the pixel, averaged before the
// conversion to bytes: smooth edges and no single-pixel speckle where a
// lone ray hits or misses a thin feature.
void shadePixel(Field& field, const Basis& basis, const TileSettings& tile, int samples, int px, int py,
                unsigned char* out)
{
    V3 sum{0, 0, 0};
    for (int sy = 0; sy < samples; ++sy) {
        for (int sx = 0; sx < samples; ++sx) {
            sum = sum + shadeRay(field, basis, tile, px + (sx + 0.5) / samples, py + (sy + 0.5) / samples);
        }
    }
    const V3 mean = sum * (1.0 / (static_cast<double>(samples) * samples));
    out[0] = toByte(mean.x);
    out[1] = toByte(mean.y);
    out[2] = toByte(mean.z);
}

} // namespace

void RenderImage::resize(int w, int h)
{
    width = w;
    height = h;
    rgb.assign(static_cast<std::size_t>(w) * h * 3, 0);
}

long long renderTiles(DistanceField distance, void* context, const CameraSettings& camera,
                      const std::vector<TileSettings>& tiles, int threads, RenderImage& image,
                      RenderProgress& progress)
{
    Basis basis;
    basis.eye = {camera.eye.x, camera.eye.y, camera.eye.z};
    basis.forward = normalize(V3{camera.target.x, camera.target.y, camera.target.z} - basis.eye);
    V3 worldUp{0, 1, 0};
    if (std::fabs(dot(basis.forward, worldUp)) > 0.999) worldUp = {0, 0, 1};
    basis.right = normalize(cross(basis.forward, worldUp));
    basis.up = cross(basis.right, basis.forward);
    basis.tanHalf = std::tan(camera.fieldOfViewDegrees * 0.5 * 3.14159265358979323846 / 180.0);
    const int samples = std::max(1, camera.samplesPerSide);

    // Rows of all tiles form one queue that every thread draws from.
    struct Row {
        std::size_t tile;
        int y;
    };
    std::vector<Row> rows;
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        for (int y = 0; y < tiles[i].height; ++y) rows.push_back({i, y});
    }
    progress.rowsTotal = static_cast<long>(rows.size());
    std::atomic<std::size_t> next{0};
    std::vector<long long> evaluations(static_cast<std::size_t>(std::max(1, threads)), 0);

    auto work = [&](std::size_t worker) {
        for (;;) {
            if (progress.stop.load(std::memory_order_relaxed)) break;
            const std::size_t index = next.fetch_add(1);
            if (index >= rows.size()) break;
            const TileSettings& tile = tiles[rows[index].tile];
            Field field{distance, context, tile.power, tile.iterations, 0};
            const int y = rows[index].y;
            for (int x = 0; x < tile.width; ++x) {
                unsigned char* out =
                    &image.rgb[(static_cast<std::size_t>(tile.y + y) * image.width + tile.x + x) * 3];
                shadePixel(field, basis, tile, samples, x, y, out);
            }
            evaluations[worker] += field.evaluations;
            progress.rowsDone.fetch_add(1);
        }
    };
    std::vector<std::thread> pool;
    for (int i = 1; i < threads; ++i) {
        try {
            pool.emplace_back(work, static_cast<std::size_t>(i));
        } catch (const std::system_error&) {
            break;  // out of threads or memory for their stacks: go on with those running
        }
    }
    progress.threadsUsed = static_cast<int>(pool.size()) + 1;
    work(0);
    for (std::thread& thread : pool) thread.join();

    long long total = 0;
    for (long long count : evaluations) total += count;
    return total;
}
