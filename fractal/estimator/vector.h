// A point or orbit point in space, double precision: what the estimator
// takes, and what the code built on it (shapes/, kxhost's renderer and
// mesher) computes with.
#pragma once

struct Vector {
    double x, y, z;
};
