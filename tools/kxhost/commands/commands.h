// The kxhost commands and the options each takes, as the command line
// (command_line_app.cpp) fills them in. Each command returns the exit
// status; a bad value that only the command can judge throws UsageError
// (exit status 2).
#pragma once

#include <string>
#include <vector>

#include "exit_status.h"
#include "node_contract.h"
#include "preview_renderer.h"

struct ValidateOptions {
    std::string modulePath;
    bool trace = false;       // print every call between host and module
    bool onlyFailed = false;  // leave out the PASS lines
    bool json = false;        // one JSON document on standard output instead of lines
    std::string check;        // run this check alone (empty: all)
    double timeoutSeconds = 60.0;
};

// How long loading the plug-in file may take in eval, preview, overshoot
// and mesh (--load-timeout SECONDS, from 0.001 to 86400, as validate's
// --timeout): loading runs the plug-in's constructors, and a minute is far
// more than any file needs.
constexpr double kLoadTimeoutDefaultSeconds = 60.0;

struct EvalOptions {
    std::string modulePath;
    bool trace = false;
    double loadTimeoutSeconds = kLoadTimeoutDefaultSeconds;
};

// The image preview writes without --size, and a contact sheet's tiles.
struct ImageSize {
    int width, height;
};
constexpr ImageSize kDefaultImageSize{640, 480};
constexpr ImageSize kDefaultTileSize{200, 150};

struct PreviewOptions {
    std::string modulePath;
    std::string outputPath;
    std::vector<int> size;                        // {W, H}; empty: kDefaultImageSize, or kDefaultTileSize with a grid
    double power = node_contract::kDefaultPower;  // not with a grid, whose tiles have their own
    double iterations = node_contract::kDefaultIterationLimit;
    std::vector<double> camera;                     // {EX, EY, EZ, TX, TY, TZ}; empty: the default view
    int threads = 0;                                // 0: one a core
    std::vector<double> gridPowers;                 // a contact sheet's rows; empty: one image
    std::vector<double> gridLimits;                 // and its columns (Iterations)
    int samples = CameraSettings{}.samplesPerSide;  // samples x samples rays a pixel
    bool floor = false;                             // a ground plane under the fractal, taking its shadow
    double fieldOfViewDegrees = CameraSettings{}.fieldOfViewDegrees;  // vertical
    bool label = false;                                               // label a single image as the tiles of a grid are
    double loadTimeoutSeconds = kLoadTimeoutDefaultSeconds;
};

struct OvershootOptions {
    std::string modulePath;
    double power = node_contract::kDefaultPower;
    double iterations = node_contract::kDefaultIterationLimit;
    int points = 30000;  // points near the surface
    double loadTimeoutSeconds = kLoadTimeoutDefaultSeconds;
};

struct MeshOptions {
    std::string modulePath;
    std::string outputPath;  // .ply or .obj
    double power = node_contract::kDefaultPower;
    double iterations = node_contract::kDefaultIterationLimit;
    int resolution = 256;  // cells an axis, 16 to 4096
    double bounds = 0.0;   // half the cube's side; 0: the fractal's measured radius and two cells
    int threads = 0;       // 0: one a core
    double loadTimeoutSeconds = kLoadTimeoutDefaultSeconds;
};

int runValidate(const ValidateOptions& options, const std::string& selfPath);
int runListChecks(bool json);
// validate --json's document for a run that never started (a bad option):
// no checks, the error, and the module when it is known.
void printValidateError(const std::string& modulePath, const std::string& message);
// list-checks --json's document for a bad option: no checks, the error.
void printListChecksError(const std::string& message);
// With --json, --help too gives one JSON document: the command's document
// with no checks and its help text under "help".
void printValidateHelp(const std::string& help);
void printListChecksHelp(const std::string& help);
// eval, preview, overshoot and mesh run the plug-in in a worker process
// (kxhost's own executable at `selfPath`, plugin_worker.h).
int runEval(const EvalOptions& options, const std::string& selfPath);
int runPreview(const PreviewOptions& options, const std::string& selfPath);
int runOvershoot(const OvershootOptions& options, const std::string& selfPath);
int runMesh(const MeshOptions& options, const std::string& selfPath);
