// kxhost mesh MODULE -o FILE.ply|FILE.obj [--power N] [--iterations I] [--resolution R] [--bounds B]
//             [--threads T]
#include <chrono>
#include <cstdio>
#include <new>
#include <thread>

#if defined(_WIN32)
#include <io.h>
// The Windows C runtime spells these two with a leading underscore; mapping the names lets the
// terminal test in runMesh read the same on both platforms.
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

#include "bounding_spheres.h"
#include "commands.h"
#include "file_removed_on_exit.h"
#include "image_output.h"
#include "mesh_file.h"
#include "mesh_polygonizer.h"
#include "message_text.h"
#include "output_policy.h"
#include "plugin_probe.h"
#include "plugin_worker.h"
#include "progress_line.h"
#include "reference_distance.h"
#include "scratch_file.h"
#include "worker_mesh_field.h"

namespace {

// Compares each option with the value the reference functions hold it to and prints a note when
// they differ, so a mesh made with other settings than typed is not a surprise. Iterations stays a
// double up to here, so a fraction is noted as well as a value out of range: 20 is reported as
// meshed at 16.
void noteHeldInputs(double power, double iterations)
{
    const double meshedPower = referencePower(true, power);
    if (meshedPower != power) {
        std::fprintf(stderr, "kxhost: mesh: note: the node holds N between 2 and 64: --power %g meshes N %g\n", power,
                     meshedPower);
    }
    const int meshedIterations = static_cast<int>(referenceIterationLimit(true, iterations));
    if (meshedIterations != iterations) {
        std::fprintf(stderr,
                     "kxhost: mesh: note: the node rounds Iterations and holds it between 1 and 16: --iterations %g "
                     "meshes Iterations %d\n",
                     iterations, meshedIterations);
    }
}

// The preview's measured surface radius for the power, and two cells
// beyond it: B = r + 2 (2B / R).
double defaultBound(double power, int resolution)
{
    // Solving B = r + 4B / R for B gives r R / (R - 4), so the resolution has to be above 4. With
    // r = 1.2 and R = 100, B is 1.25: a cell is 2.5 / 100 = 0.025 wide, and two of them make up
    // the 0.05 beyond the surface.
    const double radius = fractalBoundsFor(power).surfaceRadius;
    return radius * resolution / (resolution - 4.0);
}

}  // namespace

// Runs from the cheapest refusals to the costliest work: options, output plan, worker, temporary
// output, meshing into scratch files, then the final file. Bad usage is thrown as UsageError;
// later failures come back as exit codes, and once the output is open they go through giveUp so
// that nothing stays behind.
int runMesh(const MeshOptions& options, const std::string& selfPath)
{
    const std::string& outputPath = options.outputPath;
    if (outputPath.empty()) throw UsageError{"mesh: -o FILE.ply or FILE.obj is required"};
    MeshFormat format = MeshFormat::Ply;
    if (!meshFormatOf(outputPath, format)) {
        throw UsageError{"mesh: -o: " + messageText(outputPath, quoting::kPath) +
                         " ends neither in .ply nor in .obj, the two formats kxhost writes"};
    }
    MeshSettings settings;
    settings.grid.resolution = options.resolution;
    // A bound of zero or less means none was given, and one is derived from the power and the
    // resolution.
    settings.grid.bound = options.bounds > 0.0 ? options.bounds : defaultBound(options.power, options.resolution);
    int threads = options.threads > 0 ? options.threads : static_cast<int>(std::thread::hardware_concurrency());
    // hardware_concurrency may return 0 when the count is unknown.
    if (threads < 1) threads = 1;
    settings.threads = threads;
    noteHeldInputs(options.power, options.iterations);

    const std::string& modulePath = options.modulePath;
    const std::string where = "kxhost: " + messageText(modulePath, quoting::kPath) + ": ";
    const std::string outputWhere = "kxhost: " + messageText(outputPath, quoting::kPath) + ": ";
    // Before any work: an output that kxhost may not write or replace (the
    // plug-in file among them), and standard streams on the plug-in file.
    if (refuseStandardStreamsOnPlugin(modulePath, where)) return kExitBadInput;
    std::string error;
    OutputPlan plan;
    if (!planOutputFile(outputPath, modulePath, "mesh file", plan, error)) {
        std::fprintf(stderr, "%s%s\n", outputWhere.c_str(), error.c_str());
        return kExitBadInput;
    }
    PluginWorker worker;
    // Opened before the output, so a module that fails to load returns with no temporary file to
    // abandon.
    if (const int status = openPluginWorker(worker, selfPath, modulePath, where, SessionKind::Distances, false,
                                            options.loadTimeoutSeconds);
        status != kExitOk) {
        return status;
    }
    DistanceService service(worker);
    ImageOutput output;
    ImageOutputFailure failure = ImageOutputFailure::None;
    if (!openImageOutput(outputPath, plan, output, error, failure)) {
        std::fprintf(stderr, "%s%s\n", outputWhere.c_str(), error.c_str());
        return failure == ImageOutputFailure::System ? kExitSystemFailure : kExitBadInput;
    }
    // An interruption takes the temporary file with it; the scratch files
    // have no names to leave behind.
    setFileToRemoveOnExit(output.temporaryPath);
    std::FILE* vertexScratch = nullptr;
    std::FILE* triangleScratch = nullptr;
    // Captures by reference, so it closes whichever scratch files exist at the time of the call.
    // The temporary file stays registered for removal until it has been abandoned, which covers an
    // interruption in between. Handing the status back lets callers return in one statement.
    const auto giveUp = [&](int status) {
        if (vertexScratch != nullptr) std::fclose(vertexScratch);
        if (triangleScratch != nullptr) std::fclose(triangleScratch);
        abandonImageOutput(output);
        setFileToRemoveOnExit(std::string());
        return status;
    };
    vertexScratch = createScratchFile(output.finalPath, error);
    if (vertexScratch != nullptr) triangleScratch = createScratchFile(output.finalPath, error);
    // The second scratch file is tried only after the first succeeded, so this one test covers the
    // failure of either.
    if (triangleScratch == nullptr) {
        std::fprintf(stderr, "%scannot create a scratch file beside it (%s)\n", outputWhere.c_str(), error.c_str());
        return giveUp(kExitSystemFailure);
    }

    const bool interactive = isatty(fileno(stderr)) != 0;
    const auto start = std::chrono::steady_clock::now();
    auto shown = start;
    settings.progress = [&](int done, int total) {
        if (!interactive) return;
        const auto now = std::chrono::steady_clock::now();
        // Redraws at most every 100 ms, except that the final count gets through whatever the
        // time, since it also ends the line.
        if (done < total && now - shown < std::chrono::milliseconds(100)) return;
        shown = now;
        const double elapsed = std::chrono::duration<double>(now - start).count();
        // The carriage return goes back over the previous text, and padding to 72 columns wipes
        // what a longer line left there.
        std::fprintf(stderr, "\r%-72s", progressLine(done, total, elapsed).c_str());
        if (done == total) std::fputc('\n', stderr);
        std::fflush(stderr);
    };
    MeshFileWriter writer(format, vertexScratch, triangleScratch);
    MeshOutcome outcome;
    int threadsUsed = 0;
    WorkerMeshField field(service, options.power, options.iterations, threads);
    try {
        threadsUsed = threads;
        outcome = polygonize(field, settings, writer);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "%snot enough memory for a mesh at resolution %d\n", outputWhere.c_str(),
                     options.resolution);
        return giveUp(kExitSystemFailure);
    }
    switch (outcome.result) {
    case MeshOutcome::Result::Done:
        break;
    case MeshOutcome::Result::FieldFailed: {
        const ServiceFailure& failed = field.serviceFailure();
        const std::string printed = quotedWorkerOutput(worker);
        // A negative index means the failure belongs to no particular point, so no coordinates are
        // printed. Seventeen significant digits are enough to give back the exact doubles.
        if (failed.point >= 0) {
            const Vector& p = outcome.failure.point;
            std::fprintf(stderr, "%sat %.17g,%.17g,%.17g: %s%s\n", where.c_str(), p.x, p.y, p.z,
                         outcome.failure.reason.c_str(), printed.c_str());
        } else {
            std::fprintf(stderr, "%s%s%s\n", where.c_str(), outcome.failure.reason.c_str(), printed.c_str());
        }
        return giveUp(failed.systemFailure ? kExitSystemFailure : kExitBadInput);
    }
    case MeshOutcome::Result::SinkFailed:
        std::fprintf(stderr, "%scannot write the mesh (%s)\n", outputWhere.c_str(), writer.error().c_str());
        return giveUp(kExitSystemFailure);
    case MeshOutcome::Result::TooManyVertices:
        std::fprintf(stderr,
                     "%sthe mesh would have more than %lld vertices, more than 32-bit indices number; use a lower "
                     "--resolution\n",
                     outputWhere.c_str(), kLargestVertexCount);
        return giveUp(kExitBadInput);
    }
    // The module's last calls are judged before the mesh counts.
    if (const int status = finishPluginWorker(worker, where); status != kExitOk) return giveUp(status);
    std::FILE* file = output.file;
    // The handle is taken out of output because it is closed just below; a later giveUp must not
    // find it there and close it a second time.
    output.file = nullptr;
    const bool written = writer.finish(file, error);
    // Closing flushes what is still buffered, so a full disk may show up only here. It runs even
    // after a failed write, so the handle is released either way.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        // When the writer succeeded and the close failed, error holds no reason from the writer,
        // so one is supplied.
        if (written) error = "cannot write the mesh file";
        std::fprintf(stderr, "%scannot write the mesh (%s)\n", outputWhere.c_str(), error.c_str());
        return giveUp(kExitSystemFailure);
    }
    if (!commitImageOutput(output, error)) {
        std::fprintf(stderr, "%s%s\n", outputWhere.c_str(), error.c_str());
        return giveUp(kExitSystemFailure);
    }
    // Cleared only once the commit has succeeded; until then an interruption still removes the
    // temporary file.
    setFileToRemoveOnExit(std::string());
    std::fclose(vertexScratch);
    std::fclose(triangleScratch);
    // The clock started before meshing, so the time, and the rate worked out from it, also include
    // finishing the worker and writing and committing the file.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr,
                 "kxhost: mesh: %lld evaluations (%lld on the grid of %d cells an axis over [-%g, %g]), %.0f a "
                 "second on %d threads\n",
                 outcome.evaluations, outcome.gridEvaluations, options.resolution, settings.grid.bound,
                 settings.grid.bound, seconds > 0 ? static_cast<double>(outcome.evaluations) / seconds : 0.0,
                 threadsUsed);
    char cut[96] = "";
    // Stays empty when no cell is cut, so the summary then reads straight on from "closed" to the
    // time.
    if (outcome.cutCells > 0) std::snprintf(cut, sizeof cut, ", cut by the bounds at %lld cells", outcome.cutCells);
    // The result goes to standard output, while notes, progress and statistics go to standard
    // error, so a script can capture this line alone.
    std::printf("wrote %s: %lld vertices, %lld triangles, closed%s, in %.2f s\n",
                messageText(outputPath, quoting::kPath).c_str(), outcome.vertices, outcome.triangles, cut, seconds);
    return kExitOk;
}
