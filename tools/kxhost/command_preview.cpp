// kxhost preview MODULE -o FILE.png [--size WxH] [--power N] [--iterations I]
//                [--camera EX,EY,EZ,TX,TY,TZ] [--threads T] [--grid POWERS:LIMITS]
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#if defined(_WIN32)
#include <io.h>
// The Windows library spells these calls with an underscore; the macros let the code below use one
// spelling.
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

#include "commands.h"
#include "plugin_session.h"
#include "png_file.h"
#include "preview_node.h"
#include "preview_renderer.h"

namespace {

std::string label(double power, double iterations)
{
    char text[48];
    std::snprintf(text, sizeof text, "N=%g I=%g", power, iterations);
    return text;
}

// Redraws one line in place: the carriage return goes back to its start, and only the final call
// ends it with a newline. With 120 of 480 rows done, 10 of the 40 places are filled and 25% is
// shown.
void showProgress(const RenderProgress& progress, bool final)
{
    // A total that is still zero counts as 1, so the divisions below hold.
    const long total = progress.rowsTotal.load() > 0 ? progress.rowsTotal.load() : 1;
    const long done = progress.rowsDone.load();
    const int width = 40;
    const int filled = static_cast<int>(width * done / total);
    // The precision prints the first `filled` hashes and the padded empty string fills the rest,
    // so the bar keeps its width as it grows.
    std::fprintf(stderr, "\r[%.*s%*s] %3ld%%", filled, "########################################", width - filled, "",
                 100 * done / total);
    if (final) std::fputc('\n', stderr);
    std::fflush(stderr);
}

} // namespace

// Reads all the arguments before opening the module, so a bad option throws while there is no
// session to close. Rendering then runs on a thread of its own while this one draws the progress.
int runPreview(Arguments& arguments)
{
    std::string outputPath, text;
    if (!arguments.option("-o", outputPath) && !arguments.option("--output", outputPath)) {
        throw UsageError{"preview: -o FILE.png is required"};
    }
    int width = 640, height = 480;
    bool sizeGiven = false;
    if (arguments.option("--size", text)) {
        parseSize("--size", text, 8192, width, height);
        // Remembered because --grid replaces the default size with smaller tiles, but keeps a size
        // the user gave.
        sizeGiven = true;
    }
    double power = 8.0, iterations = 3.0;
    if (arguments.option("--power", text)) power = parseDouble("--power", text);
    if (arguments.option("--iterations", text)) iterations = parseDouble("--iterations", text);
    CameraSettings camera;
    if (arguments.option("--camera", text)) {
        const std::vector<double> c = parseNumberList("--camera", text, 6);
        camera.eye = {c[0], c[1], c[2]};
        camera.target = {c[3], c[4], c[5]};
        // Equal points would leave the camera without a viewing direction.
        if (c[0] == c[3] && c[1] == c[4] && c[2] == c[5]) {
            throw UsageError{"--camera: the eye and the target are the same point"};
        }
    }
    int threads = static_cast<int>(std::thread::hardware_concurrency());
    // hardware_concurrency() may return 0 when the number is not known.
    if (threads < 1) threads = 1;
    if (arguments.option("--threads", text)) threads = static_cast<int>(parseInteger("--threads", text, 1, 1024));

    std::vector<TileSettings> tiles;
    int imageWidth = width, imageHeight = height;
    bool grid = false;
    if (arguments.option("--grid", text)) {
        grid = true;
        const std::size_t colon = text.find(':');
        if (colon == std::string::npos) throw UsageError{"--grid: '" + text + "' is not POWERS:LIMITS"};
        const std::vector<double> powers = parseNumberList("--grid", text.substr(0, colon), 0);
        const std::vector<double> limits = parseNumberList("--grid", text.substr(colon + 1), 0);
        // Powers run down the image and limits across it. "6,8:2,3,4" without --size makes 2 rows
        // of 3 tiles, 200x150 each, in a 600x300 image. With at most 256 tiles of at most 8192 a
        // side, the image's sides fit in an int.
        if (powers.size() * limits.size() > 256) throw UsageError{"--grid: at most 256 tiles"};
        if (!sizeGiven) {
            width = 200;
            height = 150;
        }
        imageWidth = width * static_cast<int>(limits.size());
        imageHeight = height * static_cast<int>(powers.size());
        for (std::size_t row = 0; row < powers.size(); ++row) {
            for (std::size_t column = 0; column < limits.size(); ++column) {
                tiles.push_back({powers[row], limits[column], static_cast<int>(column) * width,
                                 static_cast<int>(row) * height, width, height});
            }
        }
    } else {
        tiles.push_back({power, iterations, 0, 0, width, height});
    }
    const std::string modulePath = arguments.lastPositional("MODULE (the plug-in file to render with)");

    resetStandInHost();
    PluginSession session;
    std::string error;
    if (!openPluginSession(modulePath, session, error)) {
        std::fprintf(stderr, "kxhost: %s: %s\n", modulePath.c_str(), error.c_str());
        return kExitBadInput;
    }
    PreviewNode node;
    if (!createPreviewNode(session, node)) {
        std::fprintf(stderr, "kxhost: %s: create returned null\n", modulePath.c_str());
        // From here on an early return has to close the session itself.
        closePluginSession(session);
        return kExitBadInput;
    }

    RenderImage image;
    image.resize(imageWidth, imageHeight);
    RenderProgress progress;
    // The bar is drawn only on a terminal, so a redirected standard error does not fill with
    // carriage returns.
    const bool interactive = isatty(fileno(stderr)) != 0;
    const auto start = std::chrono::steady_clock::now();
    long long evaluations = 0;
    std::atomic<bool> finished{false};
    // The thread writes `evaluations` without a lock; that holds because it is read only after
    // join(). While the thread runs, this one looks only at `finished` and the progress counters.
    std::thread renderer([&] {
        evaluations = renderTiles(evaluatePreviewNode, &node, camera, tiles, threads, image, progress);
        finished = true;
    });
    // Without a terminal this loop ends at once and join() does the waiting.
    while (interactive && !finished) {
        showProgress(progress, false);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    renderer.join();
    if (interactive) showProgress(progress, true);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    if (grid) {
        const int scale = width >= 160 ? 2 : 1;
        // Labels are drawn after the join, when the renderer no longer writes to the image, and
        // outside the measured time.
        for (const TileSettings& tile : tiles) {
            drawLabel(image, tile.x + 3, tile.y + 3, label(tile.power, tile.iterations).c_str(), scale);
        }
    }
    // The node goes before the session it was created from. The image is kxhost's own, so it can
    // be written after both are gone.
    destroyPreviewNode(node);
    closePluginSession(session);

    if (!writePngFile(outputPath, image)) {
        std::fprintf(stderr, "kxhost: %s: cannot write the image\n", outputPath.c_str());
        return kExitBadInput;
    }
    std::printf("wrote %s (%dx%d): %lld evaluations in %.2f s, %.0f evaluations per second on %d threads\n",
                outputPath.c_str(), imageWidth, imageHeight, evaluations, seconds,
                seconds > 0 ? static_cast<double>(evaluations) / seconds : 0.0, threads);
    return kExitOk;
}
