/*
 * Compares the version and commit found in a plug-in file with kxhost's own and words the result
 * as one line.
 */
#include "plugin_identity_report.h"

#include "build_identity.h"

bool sameBuildAsKxhost(const ModuleIdentity& plugin)
{
    const BuildIdentity& own = buildIdentity();
    return plugin.present && plugin.version == own.version && plugin.commit == own.commit && plugin.commit != "unknown";
}

std::string pluginLine(const ModuleIdentity& plugin)
{
    if (!plugin.present) return "the plug-in file names no version or commit";
    std::string line = "plug-in " + plugin.version + " commit " + plugin.commit + " (" + plugin.build + ")";
    if (sameBuildAsKxhost(plugin)) return line;
    // An unknown commit on either side proves no difference, so the line then claims only that the
    // match is not known.
    const bool unknown = plugin.commit == "unknown" || std::string(buildIdentity().commit) == "unknown";
    return line + (unknown ? ", not known to be kxhost's build" : ", another build than kxhost's");
}
