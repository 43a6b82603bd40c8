#include "preview_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <system_error>
#include <thread>

#include "node_contract.h"
#include "shape_toolkit.h"
#include "thread_signal_stack.h"

namespace {

// What the node hands back where its estimate is not finite.
constexpr double kNonFinite = node_contract::kNonFiniteDistance;
// Marching starts where the ray enters this sphere, or the fractal's
// surface sphere where that is larger. Where it starts decides where the
// bounded steps fall, and so the exact image.
constexpr double kMarchStartRadius = bounding_spheres::kBallRadius;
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
// Soft shadows need a distance only up to this: beyond it neither their
// step (at most 0.2) nor their penumbra (10 d / t with t below 2.5) changes.
constexpr double kShadowEnough = 0.25;
constexpr double kAlways = std::numeric_limits<double>::infinity();
constexpr double kPi = 3.14159265358979323846;
// How much wider than the fractal's surface sphere a framing camera's view
// is: a few pixels of background all round.
constexpr double kFramingMargin = 1.04;

// The floor: a wide flat box whose top lies this far below the fractal's
// surface radius.
constexpr double kFloorGap = 0.03;
const Vector kFloorHalfSize{30.0, 0.5, 30.0};

Vector directionOf(const Vector& v)
{
    const Vector unit = normalizeVector(v);
    return vectorLength(unit) > 0 ? unit : Vector{0, 1, 0};
}

struct Field {
    DistanceField distance;
    void* context;
    double power;
    double iterations;
    long long evaluations;
    FractalBounds bounds;
    bool skipEmptySpace;
    bool floor;
    Vector floorCentre;

    // The fractal's distance wherever it is below `enough`; where the
    // bounding sphere shows that it is at least `enough`, the distance to
    // that sphere instead, without evaluating the node.
    double fractalAt(const Vector& p, double enough)
    {
        if (skipEmptySpace) {
            const double outside = sphereDistance(p, bounds.emptyBeyond);
            if (outside >= enough) return outside;
        }
        ++evaluations;
        return distance(context, p, power, iterations);
    }

    // For lighting the floor: the distance to the surface the preview shows,
    // which lies inside the surface radius, is at least the distance to that
    // sphere. Without this the estimate, far below the true distance just
    // outside the fractal, would cast a shadow of a sphere around it.
    double shownFractalAt(const Vector& p, double enough)
    {
        const double outside = sphereDistance(p, bounds.surfaceRadius);
        if (outside >= enough) return outside;
        const double d = fractalAt(p, enough);
        if (d == kNonFinite) return outside > 0 ? outside : d;
        return std::max(d, outside);
    }

    double floorAt(const Vector& p) const { return boxDistance(subtractVectors(p, floorCentre), kFloorHalfSize); }

    // The scene: the fractal and, if asked for, the floor. The node's 10000
    // means "unknown", not "far", and stays as it is.
    double at(const Vector& p, double enough, bool lightingFloor)
    {
        const double d = lightingFloor ? shownFractalAt(p, enough) : fractalAt(p, enough);
        if (!floor || d == kNonFinite) return d;
        return std::min(d, floorAt(p));
    }
};

Vector pointOnRay(const Vector& origin, const Vector& direction, double t)
{
    return addVectors(origin, scaleVector(direction, t));
}

// Where the ray meets the sphere of `radius` about the origin: the two
// roots of sphereDistance(origin + t direction, radius) = 0.
bool intersectSphere(const Vector& origin, const Vector& direction, double radius, double& t0, double& t1)
{
    const double b = dotProduct(origin, direction);
    const double c = dotProduct(origin, origin) - radius * radius;
    const double discriminant = b * b - c;
    if (discriminant < 0) return false;
    const double root = std::sqrt(discriminant);
    t0 = -b - root;
    t1 = -b + root;
    return t1 > 0;
}

// Sphere tracing of the fractal from where the ray enters its sphere; true
// on a hit, with `t` along the ray.
bool marchFractal(Field& field, const Vector& origin, const Vector& direction, double& t)
{
    double t0, t1;
    const double start = std::max(kMarchStartRadius, field.bounds.surfaceRadius);
    if (!intersectSphere(origin, direction, start, t0, t1)) return false;
    t = std::max(t0, 0.0);
    for (int i = 0; i < kMaxMarchSteps && t < t1; ++i) {
        const double d = field.fractalAt(pointOnRay(origin, direction, t), kMaxStep);
        if (d == kNonFinite) {
            t += kStepWhereUnknown;
            continue;
        }
        if (d < kHitDistance) return true;
        t += std::min(d, kMaxStep);
    }
    return false;
}

// The floor's distance is exact: steps need no bound.
bool marchFloor(const Field& field, const Vector& origin, const Vector& direction, double& t)
{
    t = 0.0;
    for (int i = 0; i < 200 && t < 200.0; ++i) {
        const double d = field.floorAt(pointOnRay(origin, direction, t));
        if (d < 1e-5 * (1.0 + t)) return true;
        t += d;
    }
    return false;
}

const Vector kTetrahedron[4] = {{1, -1, -1}, {-1, -1, 1}, {-1, 1, -1}, {1, 1, 1}};

Vector normalAt(Field& field, const Vector& p, double centre, double h)
{
    Vector n{0, 0, 0};
    for (const Vector& offset : kTetrahedron) {
        double d = field.fractalAt(addVectors(p, scaleVector(offset, h)), kAlways);
        if (d == kNonFinite) d = centre;
        n = addVectors(n, scaleVector(offset, d));
    }
    return directionOf(n);
}

double softShadow(Field& field, const Vector& p, const Vector& light, bool lightingFloor)
{
    double shade = 1.0;
    double t = 0.01;
    for (int i = 0; i < 24 && t < 2.5; ++i) {
        double d = field.at(pointOnRay(p, light, t), kShadowEnough, lightingFloor);
        if (d == kNonFinite) d = 0.02;
        if (d < 1e-4) return 0.0;
        shade = std::min(shade, 10.0 * d / t);
        t += std::clamp(d, 0.01, 0.2);
    }
    return std::clamp(shade, 0.0, 1.0);
}

double ambientOcclusion(Field& field, const Vector& p, const Vector& n, bool lightingFloor)
{
    double occlusion = 0.0;
    double weight = 1.0;
    for (int i = 1; i <= 5; ++i) {
        const double h = 0.012 * i;
        double d = field.at(addVectors(p, scaleVector(n, h)), h, lightingFloor);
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
    Vector eye, forward, right, up;
    double tanHalf;
};

const Vector kLight = directionOf(Vector{0.55, 0.8, 0.35});

Vector shadeFractal(Field& field, const Vector& p, double t, double pixelAngle)
{
    const double centre = field.fractalAt(p, kAlways);
    const Vector n = normalAt(field, p, centre, std::max(kNormalStep, pixelAngle * t));
    const double diffuse = std::max(0.0, dotProduct(n, kLight));
    const double shadow = diffuse > 0 ? softShadow(field, addVectors(p, scaleVector(n, 0.002)), kLight, false) : 0.0;
    const double occlusion = ambientOcclusion(field, p, n, false);
    const double radius = vectorLength(p);
    // Base colour from the distance to the centre: warm bulbs, cool crevices.
    const double warm = std::clamp((radius - 0.6) * 1.6, 0.0, 1.0);
    const Vector base{0.35 + 0.55 * warm, 0.45 + 0.25 * warm, 0.75 - 0.45 * warm};
    const double sky = 0.5 + 0.5 * n.y;
    const double key = 1.6 * diffuse * shadow;
    const double fill = 0.4 * sky * occlusion;
    return {base.x * (key + fill), base.y * (key + fill), base.z * (key + fill * 1.15)};
}

// A neutral checkerboard of half units, so that the fractal's size reads
// off the floor, lit by the same key light through the fractal's shadow.
Vector shadeFloor(Field& field, const Vector& p)
{
    const Vector n{0, 1, 0};
    const bool dark =
        (static_cast<long long>(std::floor(p.x * 2)) + static_cast<long long>(std::floor(p.z * 2))) % 2 != 0;
    const double albedo = dark ? 0.16 : 0.22;
    const double diffuse = dotProduct(n, kLight);
    const double shadow = softShadow(field, addVectors(p, scaleVector(n, 0.002)), kLight, true);
    const double occlusion = ambientOcclusion(field, p, n, true);
    const double shade = albedo * (1.2 * diffuse * shadow + 0.3 * occlusion);
    return {shade, shade, shade * 1.03};
}

// The linear colour seen along the ray through (x, y) of the tile, in
// pixels from its top left corner.
Vector shadeRay(Field& field, const Basis& basis, const TileSettings& tile, double x, double y)
{
    const double aspect = static_cast<double>(tile.width) / tile.height;
    const double u = (x / tile.width * 2.0 - 1.0) * basis.tanHalf * aspect;
    const double v = (1.0 - y / tile.height * 2.0) * basis.tanHalf;
    const Vector direction =
        directionOf(addVectors(addVectors(basis.forward, scaleVector(basis.right, u)), scaleVector(basis.up, v)));
    const double pixelAngle = 2.0 * basis.tanHalf / tile.height;

    double tFractal = 0, tFloor = 0;
    const bool fractalHit = marchFractal(field, basis.eye, direction, tFractal);
    const bool floorHit = field.floor && marchFloor(field, basis.eye, direction, tFloor);
    if (fractalHit && !(floorHit && tFloor < tFractal)) {
        return shadeFractal(field, pointOnRay(basis.eye, direction, tFractal), tFractal, pixelAngle);
    }
    if (floorHit) return shadeFloor(field, pointOnRay(basis.eye, direction, tFloor));
    const double fade = 0.5 + 0.5 * direction.y;
    return {0.05 + 0.05 * fade, 0.06 + 0.07 * fade, 0.09 + 0.12 * fade};
}

// samples x samples rays spread evenly over the pixel, averaged before the
// conversion to bytes: smooth edges and no single-pixel speckle where a
// lone ray hits or misses a thin feature.
void shadePixel(Field& field, const Basis& basis, const TileSettings& tile, int samples, int px, int py,
                unsigned char* out)
{
    Vector sum{0, 0, 0};
    for (int sy = 0; sy < samples; ++sy) {
        for (int sx = 0; sx < samples; ++sx) {
            sum = addVectors(sum, shadeRay(field, basis, tile, px + (sx + 0.5) / samples, py + (sy + 0.5) / samples));
        }
    }
    const Vector mean = scaleVector(sum, 1.0 / (static_cast<double>(samples) * samples));
    out[0] = toByte(mean.x);
    out[1] = toByte(mean.y);
    out[2] = toByte(mean.z);
}

// The camera looks along +z with +y up and is turned into place: tilted
// about x by its pitch, then about y by its heading. Straight up or down
// needs no special case: the heading is then atan2(0, 0) = 0.
Basis basisFor(const CameraSettings& camera)
{
    Basis basis;
    basis.eye = camera.eye;
    const Vector view = subtractVectors(camera.target, camera.eye);
    const double heading = std::atan2(view.x, view.z);
    const double pitch = std::atan2(view.y, std::hypot(view.x, view.z));
    const auto turn = [&](const Vector& v) { return rotateAboutY(rotateAboutX(v, -pitch), heading); };
    basis.forward = turn({0, 0, 1});
    basis.right = turn({-1, 0, 0});
    basis.up = turn({0, 1, 0});
    basis.tanHalf = std::tan(camera.fieldOfViewDegrees * 0.5 * kPi / 180.0);
    return basis;
}

}  // namespace

CameraSettings cameraForTile(const CameraSettings& camera, const TileSettings& tile)
{
    if (!camera.frameFractal) return camera;
    // A sphere of radius r seen from D away covers the half angle asin(r / D)
    // about its centre; the narrower half angle of the tile must hold it.
    const double tanHalfVertical = std::tan(camera.fieldOfViewDegrees * 0.5 * kPi / 180.0);
    const double aspect = static_cast<double>(tile.width) / std::max(1, tile.height);
    const double narrowerHalf = std::atan(tanHalfVertical * std::min(1.0, aspect));
    const double radius = fractalBoundsFor(tile.power).surfaceRadius * kFramingMargin;
    CameraSettings framed = camera;
    framed.target = {0, 0, 0};
    framed.eye = scaleVector(normalizeVector(kFramingView), radius / std::sin(narrowerHalf));
    return framed;
}

long long renderTiles(DistanceField distance, void* context, const CameraSettings& camera,
                      const std::vector<TileSettings>& tiles, int threads, RenderImage& image, RenderProgress& progress)
{
    std::vector<Basis> bases;
    for (const TileSettings& tile : tiles) bases.push_back(basisFor(cameraForTile(camera, tile)));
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
        const ThreadSignalStack signalStack;
        WorkSlot* pixelSlot =
            worker < static_cast<std::size_t>(progress.pixelSlots) ? &progress.pixelInFlight[worker] : nullptr;
        if (progress.threadStarted != nullptr) progress.threadStarted(pixelSlot);
        for (;;) {
            if (progress.stop.load(std::memory_order_relaxed)) break;
            const std::size_t index = next.fetch_add(1);
            if (index >= rows.size()) break;
            const TileSettings& tile = tiles[rows[index].tile];
            const FractalBounds bounds = fractalBoundsFor(tile.power);
            const Vector floorCentre{0.0, -bounds.surfaceRadius - kFloorGap - kFloorHalfSize.y, 0.0};
            Field field{distance,     context,    tile.power, tile.iterations, 0, bounds, camera.skipEmptySpace,
                        camera.floor, floorCentre};
            const int y = rows[index].y;
            for (int x = 0; x < tile.width; ++x) {
                const std::size_t pixel = static_cast<std::size_t>(tile.y + y) * image.width + tile.x + x;
                if (pixelSlot != nullptr)
                    pixelSlot->item.store(static_cast<std::int64_t>(pixel), std::memory_order_relaxed);
                unsigned char* out = &image.rgb[pixel * 3];
                shadePixel(field, bases[rows[index].tile], tile, samples, x, y, out);
            }
            evaluations[worker] += field.evaluations;
            progress.rowsDone.fetch_add(1);
        }
        if (pixelSlot != nullptr) pixelSlot->item.store(-1, std::memory_order_relaxed);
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
