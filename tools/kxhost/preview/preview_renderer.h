// Sphere tracing of a distance field into an RGB image, on many threads.
// The field is whatever `distance` returns: for kxhost, the node's Distance
// output through the plug-in's evaluate.
#pragma once

#include <vector>

#include "bounding_spheres.h"
#include "render_image.h"
#include "render_progress.h"
#include "vector.h"

// Returns the distance at `point` for the given power and iteration values
// (the node's N and Iterations inputs). Called from many threads at once.
typedef double (*DistanceField)(void* context, const Vector& point, double power, double iterations);

struct CameraSettings {
    // Where frameFractal is set, each tile's eye and target come from
    // cameraForTile instead.
    Vector eye{2.1, 1.4, 2.6};
    Vector target{0.0, -0.05, 0.0};
    // Each tile looks at the origin from the direction of kFramingView, as
    // far away as the fractal's surface sphere for the tile's power needs
    // to fit the tile's narrower field of view, with a small margin: the
    // fractal is seen whole at every power and in every tile shape.
    bool frameFractal = false;
    double fieldOfViewDegrees = 38.0;
    int samplesPerSide = 1;  // rays a pixel: this many squared
    // A ground plane under the fractal that takes its shadow.
    bool floor = false;
    // Where the fractal's bound (fractalBoundsFor) shows that the distance
    // cannot matter, it is not evaluated. Off: evaluated at every point the
    // marching asks for, with the same image as the result.
    bool skipEmptySpace = true;
};

struct TileSettings {
    double power = node_contract::kDefaultPower;
    double iterations = node_contract::kDefaultIterationLimit;
    int x = 0;  // where the tile goes in the image
    int y = 0;
    int width = 0;
    int height = 0;
};

// From where a framing camera looks at the origin (the direction only).
constexpr Vector kFramingView{2.1, 1.45, 2.6};

// The camera a tile is rendered with: `camera` itself, or with
// frameFractal its framing eye and target for the tile's power and shape.
CameraSettings cameraForTile(const CameraSettings& camera, const TileSettings& tile);

// Renders each tile into `image` with `threads` threads (at least 1; where
// the system cannot start that many, with those that started), updating
// `progress` as rows finish. Returns the number of distance evaluations
// made.
long long renderTiles(DistanceField distance, void* context, const CameraSettings& camera,
                      const std::vector<TileSettings>& tiles, int threads, RenderImage& image,
                      RenderProgress& progress);
