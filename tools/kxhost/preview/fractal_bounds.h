// How far out the fractal of a power reaches, for the renderer (where
// marching starts, what it may skip, how far a framing camera stands) and
// for the mesher (the cube a mesh is taken in).
#pragma once

// Spheres about the origin that hold the fractal of a power, measured on
// kxhost's own copy of the estimator for every Iterations value from 1 to
// 16 (the power held between 2 and 64 as the node holds it).
struct FractalBounds {
    // No point farther out has a Distance below the hit distance: the
    // surface the preview shows lies inside.
    double surfaceRadius;
    // At a point p outside this sphere Distance is at least
    // min(sphereDistance(p, emptyBeyond), 0.25), which is all that the
    // marching, the shadows and the ambient occlusion need to know there.
    double emptyBeyond;
};
FractalBounds fractalBoundsFor(double power);
