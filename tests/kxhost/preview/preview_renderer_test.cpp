#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <utility>
#include <vector>

#include "mandelbulb_distance.h"
#include "preview_renderer.h"
#include "seeded_random.h"
#include "shape_toolkit.h"

namespace {

// The node's Distance as kxhost computes it itself: the estimator with the
// power and limit held as the node holds them, 10000 where not finite.
double referenceField(void*, const Vector& point, double power, double iterations)
{
    const double n = std::isnan(power) ? 2.0 : std::min(std::max(power, 2.0), 64.0);
    const double rounded = std::floor(iterations + 0.5);
    const int32_t limit = static_cast<int32_t>(std::min(std::max(rounded, 1.0), 16.0));
    const double d = mandelbulbDistance(point, n, limit);
    return std::isfinite(d) ? d : 10000.0;
}

// The measured bounds against points the measurement did not see: other
// powers (fractional ones and the ranges' ends), every limit, another seed.
TEST(PreviewRenderer, FractalBoundsHoldForPowersAndLimits)
{
    std::vector<double> powers = {2, 2.5, 3, 3.5, 4, 5, 6, 7, 8, 10, 12, 16, 24, 32, 64};
    SeededRandom random(20261218);
    for (int i = 0; i < 25; ++i) powers.push_back(random.uniform(2, 64));
    for (int i = 0; i < 10; ++i) powers.push_back(random.uniform(2, 9));
    for (const double power : powers) {
        const FractalBounds bounds = fractalBoundsFor(power);
        ASSERT_LT(bounds.surfaceRadius, bounds.emptyBeyond) << power;
        for (int32_t limit = 1; limit <= 16; ++limit) {
            for (int i = 0; i < 400; ++i) {
                const Vector direction =
                    normalizeVector({random.uniform(-1, 1), random.uniform(-1, 1), random.uniform(-1, 1)});
                const double radius = random.uniform(bounds.surfaceRadius, bounds.emptyBeyond + 0.4);
                const Vector p = scaleVector(direction, radius);
                const double d = mandelbulbDistance(p, power, limit);
                if (!std::isfinite(d)) continue;
                EXPECT_GE(d, 2e-4) << "a hit beyond the surface radius: N = " << power << ", limit " << limit
                                   << ", |p| = " << radius;
                const double outside = sphereDistance(p, bounds.emptyBeyond);
                if (outside > 0) {
                    EXPECT_GE(d, std::min(outside, 0.25))
                        << "the empty-space rule fails: N = " << power << ", limit " << limit << ", |p| = " << radius;
                }
            }
        }
    }
}

TEST(PreviewRenderer, FractalBoundsHoldThePowerAsTheNodeDoes)
{
    EXPECT_EQ(fractalBoundsFor(2).emptyBeyond, fractalBoundsFor(-7).emptyBeyond);
    EXPECT_EQ(fractalBoundsFor(2).emptyBeyond, fractalBoundsFor(std::numeric_limits<double>::quiet_NaN()).emptyBeyond);
    EXPECT_EQ(fractalBoundsFor(64).emptyBeyond, fractalBoundsFor(1e300).emptyBeyond);
    // Larger powers make smaller fractals.
    EXPECT_GT(fractalBoundsFor(2).surfaceRadius, fractalBoundsFor(8).surfaceRadius);
    EXPECT_GT(fractalBoundsFor(8).surfaceRadius, fractalBoundsFor(64).surfaceRadius);
}

struct Rendered {
    std::vector<unsigned char> rgb;
    long long evaluations;
};

Rendered render(const CameraSettings& camera, const std::vector<TileSettings>& tiles, int width, int height,
                DistanceField field = referenceField)
{
    RenderImage image;
    image.resize(width, height);
    RenderProgress progress;
    const long long evaluations = renderTiles(field, nullptr, camera, tiles, 4, image, progress);
    return {image.rgb, evaluations};
}

// The largest the fractal of a power can be: a ball of its surface radius.
double surfaceBall(void*, const Vector& point, double power, double)
{
    return sphereDistance(point, fractalBoundsFor(power).surfaceRadius);
}

double nothing(void*, const Vector&, double, double)
{
    return 1.0;
}

// Where the bound shows that a distance cannot change a step, a penumbra or
// an occlusion, the node is not asked, and the image keeps every byte.
TEST(PreviewRenderer, SkippingEmptySpaceKeepsEveryByte)
{
    const std::vector<TileSettings> tiles = {
        {8, 3, 0, 0, 64, 48}, {3, 2, 64, 0, 64, 48}, {16, 6, 0, 48, 64, 48}, {2, 8, 64, 48, 64, 48}};
    for (const bool floor : {false, true}) {
        CameraSettings camera;
        camera.floor = floor;
        camera.skipEmptySpace = false;
        const Rendered everywhere = render(camera, tiles, 128, 96);
        camera.skipEmptySpace = true;
        const Rendered skipping = render(camera, tiles, 128, 96);
        EXPECT_TRUE(everywhere.rgb == skipping.rgb) << (floor ? "with" : "without") << " the floor";
        EXPECT_LT(skipping.evaluations, everywhere.evaluations) << (floor ? "with" : "without") << " the floor";
    }
}

std::size_t coloursOf(const std::vector<unsigned char>& rgb)
{
    std::set<unsigned> colours;
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) colours.insert(rgb[i] << 16 | rgb[i + 1] << 8 | rgb[i + 2]);
    return colours.size();
}

// The camera turned into place: looking straight down or up needs no
// special case and still sees the fractal.
TEST(PreviewRenderer, CameraLooksStraightDownAndUp)
{
    const std::vector<TileSettings> tiles = {{8, 3, 0, 0, 32, 24}};
    for (const double y : {3.0, -3.0}) {
        CameraSettings camera;
        camera.frameFractal = false;
        camera.eye = {0, y, 0};
        camera.target = {0, 0, 0};
        const Rendered image = render(camera, tiles, 32, 24);
        EXPECT_GT(coloursOf(image.rgb), 20u) << "from y = " << y;
    }
}

// The floor adds a surface around the fractal's foot; the middle of the
// image, the fractal seen from the front, keeps its colour.
TEST(PreviewRenderer, FloorShowsUnderTheFractal)
{
    const std::vector<TileSettings> tiles = {{8, 3, 0, 0, 64, 48}};
    CameraSettings camera;
    const Rendered without = render(camera, tiles, 64, 48);
    camera.floor = true;
    const Rendered with = render(camera, tiles, 64, 48);
    const std::size_t middle = (static_cast<std::size_t>(24) * 64 + 32) * 3;
    const std::size_t bottomLeft = (static_cast<std::size_t>(47) * 64) * 3;
    for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(without.rgb[middle + k], with.rgb[middle + k]) << k;
    EXPECT_NE(without.rgb[bottomLeft], with.rgb[bottomLeft]);
}

// A framing camera sees the whole surface ball of every power, in wide and
// tall tiles, with a margin of background all round (the border pixels are
// those of an empty scene), and the ball fills most of the narrower side
// (seen at 0.88 of the way from the middle to that edge).
TEST(PreviewRenderer, FramingCameraSeesTheWholeFractal)
{
    for (const double power : {2.0, 2.5, 3.0, 8.0, 64.0}) {
        for (const auto& [width, height] : {std::pair{64, 48}, std::pair{36, 64}, std::pair{96, 32}}) {
            const std::vector<TileSettings> tiles = {{power, 3, 0, 0, width, height}};
            CameraSettings camera;
            camera.frameFractal = true;
            const Rendered ball = render(camera, tiles, width, height, surfaceBall);
            const Rendered empty = render(camera, tiles, width, height, nothing);
            const auto same = [&](int x, int y) {
                const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3;
                return ball.rgb[at] == empty.rgb[at] && ball.rgb[at + 1] == empty.rgb[at + 1] &&
                       ball.rgb[at + 2] == empty.rgb[at + 2];
            };
            for (int x = 0; x < width; ++x) {
                EXPECT_TRUE(same(x, 0) && same(x, height - 1)) << "N " << power << ", " << width << "x" << height
                                                               << ": the ball reaches the top or bottom at x " << x;
            }
            for (int y = 0; y < height; ++y) {
                EXPECT_TRUE(same(0, y) && same(width - 1, y))
                    << "N " << power << ", " << width << "x" << height << ": the ball reaches a side at y " << y;
            }
            const int half = std::min(width, height) / 2;
            const int reach = static_cast<int>(0.88 * half);
            const bool tall = height > width;
            EXPECT_FALSE(tall ? same(width / 2, height / 2 - reach) : same(width / 2 - reach, height / 2))
                << "N " << power << ", " << width << "x" << height << ": the ball is framed too loosely";
        }
    }
}

// A given camera is used as it is, for every tile.
TEST(PreviewRenderer, GivenCameraIsNotFramed)
{
    CameraSettings camera;
    camera.eye = {0, 0, 9};
    camera.target = {0, 1, 0};
    const CameraSettings used = cameraForTile(camera, {2, 3, 0, 0, 64, 48});
    EXPECT_EQ(used.eye.z, 9);
    EXPECT_EQ(used.target.y, 1);
    camera.frameFractal = true;
    const CameraSettings framed = cameraForTile(camera, {2, 3, 0, 0, 64, 48});
    EXPECT_EQ(framed.target.y, 0);
    EXPECT_GT(vectorLength(framed.eye), vectorLength(cameraForTile(camera, {8, 3, 0, 0, 64, 48}).eye));
}

}  // namespace
