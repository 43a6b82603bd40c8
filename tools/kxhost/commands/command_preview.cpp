// kxhost preview MODULE -o FILE.png [--size WxH] [--power N] [--iterations I]
//                [--camera EX,EY,EZ,TX,TY,TZ] [--fov DEGREES] [--threads T] [--grid POWERS:LIMITS]
//                [--samples N] [--label] [--floor]
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <system_error>
#include <thread>

#if defined(_WIN32)
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

#include "commands.h"
#include "distance_service.h"
#include "file_removed_on_exit.h"
#include "image_output.h"
#include "label_font.h"
#include "message_text.h"
#include "output_policy.h"
#include "plugin_probe.h"
#include "plugin_session.h"
#include "plugin_worker.h"
#include "png_file.h"
#include "preview_node.h"
#include "preview_renderer.h"
#include "progress_line.h"
#include "reference_distance.h"
#include "worker_tasks.h"
#include "wrong_set_count.h"

namespace {

// The largest image kxhost renders, a contact sheet included.
constexpr long long kLargestImagePixels = 64ll * 1000 * 1000;

void checkImageSize(const char* option, long long width, long long height)
{
    if (width * height > kLargestImagePixels) {
        throw UsageError{std::string(option) + ": the image would be " + std::to_string(width) + "x" +
                         std::to_string(height) + " pixels; at most " + std::to_string(kLargestImagePixels / 1000000) +
                         " megapixels"};
    }
}

// What the node renders for a tile, not what was asked: N held between 2
// and 64, Iterations rounded and held between 1 and 16 (both connected).
std::string label(double power, double iterations)
{
    char text[64];
    std::snprintf(text, sizeof text, "N=%g I=%d", referencePower(true, power),
                  static_cast<int>(referenceIterationLimit(true, iterations)));
    return text;
}

// The label in the tile's corner, scaled with the tile; left out where not
// even the font's own size fits.
void labelTile(RenderImage& image, const TileSettings& tile, const std::string& text)
{
    const int scale = labelScaleFor(text.c_str(), tile.width, tile.height);
    if (scale > 0) drawLabel(image, tile.x + kLabelMargin, tile.y + kLabelMargin, text.c_str(), scale);
}

// The image is written as PNG whatever its name says: a name that promises
// another format (bulb.jpg) or none would leave a file that other programs
// misread. A device or FIFO (/dev/null) has no format of its own and is
// written in place under any name; a folder is refused as such.
bool namesAPngFile(const std::string& path)
{
    if (path.size() < 4) return false;
    std::string extension = path.substr(path.size() - 4);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == ".png";
}

void showProgress(const RenderProgress& progress, std::chrono::steady_clock::time_point start, bool final)
{
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Padded: the line is redrawn in place and may get shorter.
    std::fprintf(stderr, "\r%-72s", progressLine(progress.rowsDone.load(), progress.rowsTotal.load(), elapsed).c_str());
    if (final) std::fputc('\n', stderr);
    std::fflush(stderr);
}

// What the node makes of the single image's N and Iterations, where that is
// not what was asked for.
void noteHeldInputs(double power, double iterations)
{
    const double renderedPower = referencePower(true, power);
    if (renderedPower != power) {
        std::fprintf(stderr, "kxhost: preview: note: the node holds N between 2 and 64: --power %g renders N %g\n",
                     power, renderedPower);
    }
    const int renderedIterations = static_cast<int>(referenceIterationLimit(true, iterations));
    if (renderedIterations != iterations) {
        std::fprintf(stderr,
                     "kxhost: preview: note: the node rounds Iterations and holds it between 1 and 16: --iterations %g "
                     "renders Iterations %d\n",
                     iterations, renderedIterations);
    }
}

// An eye inside the fractal sees no surface: say so rather than leave the
// user with an image that shows nothing. kExitOk, or the worker's failure
// printed and its status.
int warnIfEyeInside(PluginWorker& worker, const CameraSettings& camera, const std::vector<TileSettings>& tiles,
                    const std::string& where)
{
    DistanceService service(worker);
    for (const TileSettings& tile : tiles) {
        const Vector eye = cameraForTile(camera, tile).eye;
        const double eyePoint[3] = {eye.x, eye.y, eye.z};
        double d = 0.0;
        ServiceFailure failure;
        if (!service.evaluate(eyePoint, 1, tile.power, tile.iterations, 1, &d, failure)) {
            std::fprintf(stderr, "%s%s%s\n", where.c_str(), failure.what.c_str(), quotedWorkerOutput(worker).c_str());
            return failure.systemFailure ? kExitSystemFailure : kExitBadInput;
        }
        if (d < 0.0) {
            std::fprintf(stderr,
                         "kxhost: preview: warning: the camera at %g,%g,%g is inside the fractal (Distance %.3g there "
                         "for %s): the image shows no surface; move the eye outside with --camera\n",
                         eye.x, eye.y, eye.z, d, label(tile.power, tile.iterations).c_str());
            return kExitOk;
        }
    }
    return kExitOk;
}

// The image asked for, from the options alone: checked before any file is
// touched or loaded.
struct PreviewImage {
    CameraSettings camera;
    int threads = 1;
    std::vector<TileSettings> tiles;
    int width = 0;
    int height = 0;
    bool labelled = false;
};

CameraSettings cameraOf(const PreviewOptions& options)
{
    CameraSettings camera;
    camera.samplesPerSide = options.samples;
    camera.floor = options.floor;
    camera.fieldOfViewDegrees = options.fieldOfViewDegrees;
    camera.frameFractal = options.camera.size() != 6;
    if (options.camera.size() == 6) {
        const std::vector<double>& c = options.camera;
        camera.eye = {c[0], c[1], c[2]};
        camera.target = {c[3], c[4], c[5]};
        if (c[0] == c[3] && c[1] == c[4] && c[2] == c[5]) {
            throw UsageError{"--camera: the eye and the target are the same point"};
        }
        // The view direction is normalised through its squared length:
        // that must be a normal, finite number, or the camera silently
        // looks another way.
        const double dx = c[3] - c[0], dy = c[4] - c[1], dz = c[5] - c[2];
        const double squared = dx * dx + dy * dy + dz * dz;
        if (!(squared >= std::numeric_limits<double>::min()) || !std::isfinite(squared)) {
            throw UsageError{"--camera: the eye and the target are too close together or too far apart for a view "
                             "direction"};
        }
    }
    return camera;
}

// A contact sheet's tiles (rows of powers, columns of Iterations), or the
// one image's tile.
void placeTiles(const PreviewOptions& options, PreviewImage& image)
{
    int width = kDefaultImageSize.width, height = kDefaultImageSize.height;
    const bool sizeGiven = options.size.size() == 2;
    if (sizeGiven) {
        width = options.size[0];
        height = options.size[1];
    }
    if (options.gridPowers.empty() || options.gridLimits.empty()) {
        checkImageSize("--size", width, height);
        image.tiles.push_back({options.power, options.iterations, 0, 0, width, height});
        image.width = width;
        image.height = height;
        noteHeldInputs(options.power, options.iterations);
        return;
    }
    const std::vector<double>& powers = options.gridPowers;
    const std::vector<double>& limits = options.gridLimits;
    if (powers.size() * limits.size() > 256) throw UsageError{"--grid: at most 256 tiles"};
    if (!sizeGiven) {
        width = kDefaultTileSize.width;
        height = kDefaultTileSize.height;
    }
    // In 64 bits: 256 tiles of 8192 x 8192 would overflow an int.
    const long long sheetWidth = static_cast<long long>(width) * static_cast<long long>(limits.size());
    const long long sheetHeight = static_cast<long long>(height) * static_cast<long long>(powers.size());
    checkImageSize("--grid", sheetWidth, sheetHeight);
    image.width = width * static_cast<int>(limits.size());
    image.height = height * static_cast<int>(powers.size());
    for (std::size_t row = 0; row < powers.size(); ++row) {
        for (std::size_t column = 0; column < limits.size(); ++column) {
            image.tiles.push_back({powers[row], limits[column], static_cast<int>(column) * width,
                                   static_cast<int>(row) * height, width, height});
        }
    }
    image.labelled = true;
}

PreviewImage imageOf(const PreviewOptions& options)
{
    PreviewImage image;
    image.camera = cameraOf(options);
    image.threads = options.threads > 0 ? options.threads : static_cast<int>(std::thread::hardware_concurrency());
    if (image.threads < 1) image.threads = 1;
    placeTiles(options, image);
    image.labelled = image.labelled || options.label;
    return image;
}

// Before any work: an output that kxhost may not write or replace (the
// plug-in file among them), and standard streams on the plug-in file.
// kExitOk, or the problem printed and the exit status.
int planOutput(const PreviewOptions& options, const std::string& where, const std::string& outputWhere,
               OutputPlan& plan)
{
    if (refuseStandardStreamsOnPlugin(options.modulePath, where)) return kExitBadInput;
    std::string error;
    if (!planOutputFile(options.outputPath, options.modulePath, "image file", plan, error)) {
        std::fprintf(stderr, "%s%s\n", outputWhere.c_str(), error.c_str());
        return kExitBadInput;
    }
    if (!namesAPngFile(options.outputPath) && plan.way != OutputWay::InPlace) {
        throw UsageError{"preview: -o " + messageText(options.outputPath, quoting::kPath) +
                         ": the image is written as PNG; give a name that ends in .png"};
    }
    return kExitOk;
}

// The render task: the shared block, the camera, the threads, the image's
// size and its tiles (worker_tasks.h).
std::string renderTask(const SharedBlock& block, const PreviewImage& image)
{
    const CameraSettings& camera = image.camera;
    PayloadWriter task;
    task.u64(block.size).u64(block.ticket);
    task.f64(camera.eye.x).f64(camera.eye.y).f64(camera.eye.z);
    task.f64(camera.target.x).f64(camera.target.y).f64(camera.target.z);
    task.f64(camera.fieldOfViewDegrees).u32(static_cast<std::uint32_t>(camera.samplesPerSide));
    task.u32(camera.floor ? 1 : 0).u32(camera.skipEmptySpace ? 1 : 0).u32(camera.frameFractal ? 1 : 0);
    task.u32(static_cast<std::uint32_t>(image.threads)).u32(static_cast<std::uint32_t>(image.width));
    task.u32(static_cast<std::uint32_t>(image.height)).u32(static_cast<std::uint32_t>(image.tiles.size()));
    for (const TileSettings& tile : image.tiles) {
        task.f64(tile.power).f64(tile.iterations).u32(static_cast<std::uint32_t>(tile.x));
        task.u32(static_cast<std::uint32_t>(tile.y)).u32(static_cast<std::uint32_t>(tile.width));
        task.u32(static_cast<std::uint32_t>(tile.height));
    }
    return task.bytes();
}

// Sends the task and waits for the render's end, the progress bar drawn
// meanwhile where standard error is a terminal. `seconds`: how long it took.
PluginWorker::Wait awaitRender(PluginWorker& worker, const std::string& task, const RenderProgress& progress,
                               Frame& frame, double& seconds)
{
    const bool interactive = isatty(fileno(stderr)) != 0;
    const auto start = std::chrono::steady_clock::now();
    PluginWorker::Wait wait = PluginWorker::Wait::Ended;
    if (worker.send(kFrameRender, task)) {
        do {
            wait = worker.receive(frame, interactive ? 0.1 : -1);
            if (interactive) showProgress(progress, start, false);
        } while (wait == PluginWorker::Wait::TimedOut);
    }
    if (interactive) showProgress(progress, start, true);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return wait;
}

// What a render gives besides its pixels.
struct RenderDone {
    long long evaluations = 0;
    int threadsUsed = 0;
    double seconds = 0.0;
};

// Renders the image in the worker into `pixels`. kExitOk, or the failure
// printed (a worker that died: how and at which pixel) and the exit status.
int renderInWorker(PluginWorker& worker, const PreviewImage& image, const std::string& where,
                   const std::string& outputWhere, RenderImage& pixels, RenderDone& done)
{
    std::string error;
    SharedBlock* block = nullptr;
    try {
        pixels.resize(image.width, image.height);
        block = worker.shared(kRenderHeaderBytes + pixels.rgb.size(), error);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "%snot enough memory for a %dx%d image\n", outputWhere.c_str(), image.width, image.height);
        return kExitSystemFailure;
    }
    if (block == nullptr) {
        std::fprintf(stderr, "%snot enough memory for a %dx%d image (%s)\n", outputWhere.c_str(), image.width,
                     image.height, error.c_str());
        return kExitSystemFailure;
    }
    RenderBlockHeader* header = new (block->address) RenderBlockHeader;
    header->inFlight.clear();
    Frame frame;
    const PluginWorker::Wait wait =
        awaitRender(worker, renderTask(*block, image), header->progress, frame, done.seconds);
    if (wait != PluginWorker::Wait::Frame) {
        ServiceFailure failure;
        describeWorkerFailure(worker, wait, failure);
        const long long pixel = header->inFlight.failedItem();
        if (pixel >= 0) {
            std::fprintf(stderr, "%spixel (%lld, %lld): %s%s\n", where.c_str(), pixel % image.width,
                         pixel / image.width, failure.what.c_str(), quotedWorkerOutput(worker).c_str());
        } else {
            std::fprintf(stderr, "%s%s while rendering%s\n", where.c_str(), failure.what.c_str(),
                         quotedWorkerOutput(worker).c_str());
        }
        return kExitBadInput;
    }
    if (frame.kind != kFrameBatchDone) {
        std::fprintf(stderr, "%s%s\n", where.c_str(), frame.payload.c_str());
        return frame.kind == kFrameSystem ? kExitSystemFailure : kExitBadInput;
    }
    done.evaluations = header->evaluations;
    done.threadsUsed = header->threadsUsed;
    // Judged as eval judges every line: no image from a node that does not
    // set Distance exactly once.
    if (header->wrongSetCount >= 0) {
        std::fprintf(stderr, "%s%s\n", where.c_str(), describeWrongSetCount(header->wrongSetCount).c_str());
        return kExitBadInput;
    }
    std::memcpy(pixels.rgb.data(), static_cast<const char*>(block->address) + kRenderHeaderBytes, pixels.rgb.size());
    return kExitOk;
}

// The image into its file through the temporary one. kExitOk, or the
// problem printed and the exit status.
int writeImage(ImageOutput& output, const RenderImage& pixels, const std::string& outputWhere)
{
    std::string error;
    std::FILE* file = output.file;
    output.file = nullptr;
    if (!writePngAndClose(file, pixels, error) || !commitImageOutput(output, error)) {
        std::fprintf(stderr, "%s%s\n", outputWhere.c_str(), error.c_str());
        return kExitSystemFailure;
    }
    return kExitOk;
}

}  // namespace

int runPreview(const PreviewOptions& options, const std::string& selfPath)
{
    const std::string& outputPath = options.outputPath;
    if (outputPath.empty()) {
        throw UsageError{"preview: -o FILE.png is required"};
    }
    const PreviewImage image = imageOf(options);
    const std::string& modulePath = options.modulePath;
    const std::string where = "kxhost: " + messageText(modulePath, quoting::kPath) + ": ";
    const std::string outputWhere = "kxhost: " + messageText(outputPath, quoting::kPath) + ": ";
    OutputPlan plan;
    if (const int status = planOutput(options, where, outputWhere, plan); status != kExitOk) return status;

    PluginWorker worker;
    if (const int status = openPluginWorker(worker, selfPath, modulePath, where, SessionKind::Distances, false,
                                            options.loadTimeoutSeconds);
        status != kExitOk) {
        return status;
    }
    if (const int status = warnIfEyeInside(worker, image.camera, image.tiles, where); status != kExitOk) return status;
    // Once the plug-in is up (what it does while loading cannot leave a
    // file behind) and before the render, which may take minutes: a
    // folder that does not exist or cannot be written is known at once.
    ImageOutput output;
    ImageOutputFailure failure = ImageOutputFailure::None;
    std::string error;
    if (!openImageOutput(outputPath, plan, output, error, failure)) {
        std::fprintf(stderr, "%s%s\n", outputWhere.c_str(), error.c_str());
        return failure == ImageOutputFailure::System ? kExitSystemFailure : kExitBadInput;
    }
    // Ctrl-C or a termination takes kxhost's temporary file with it; the
    // earlier image stays as it was.
    setFileToRemoveOnExit(output.temporaryPath);
    const auto giveUp = [&](int status) {
        abandonImageOutput(output);
        setFileToRemoveOnExit(std::string());
        return status;
    };

    RenderImage pixels;
    RenderDone done;
    if (const int status = renderInWorker(worker, image, where, outputWhere, pixels, done); status != kExitOk) {
        return giveUp(status);
    }
    // The module's last calls are judged before the image counts.
    if (const int status = finishPluginWorker(worker, where); status != kExitOk) return giveUp(status);
    if (image.labelled) {
        for (const TileSettings& tile : image.tiles) labelTile(pixels, tile, label(tile.power, tile.iterations));
    }
    if (const int status = writeImage(output, pixels, outputWhere); status != kExitOk) return giveUp(status);
    setFileToRemoveOnExit(std::string());
    // An image on standard output (-o /dev/stdout) is followed by nothing:
    // the closing line goes to standard error there.
    std::fprintf(plan.isStandardOutput ? stderr : stdout,
                 "wrote %s (%dx%d): %lld evaluations in %.2f s, %.0f evaluations per second on %d threads\n",
                 messageText(outputPath, quoting::kPath).c_str(), image.width, image.height, done.evaluations,
                 done.seconds, done.seconds > 0 ? static_cast<double>(done.evaluations) / done.seconds : 0.0,
                 done.threadsUsed);
    return kExitOk;
}
