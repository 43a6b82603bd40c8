// Windows' device names, as kxhost recognises them on every build.
#include <gtest/gtest.h>

#include <string>

#include "windows_device_names.h"

namespace {

// Checks which file names Windows would take for a device, and how the last part of a path is
// found before such a check. The table test passes bare names; the path test covers the splitting.
struct DeviceCase {
    const char* name;
    const char* device;  // null: an ordinary name
};

// Case is ignored and the device comes back in capitals. The name counts up to its first dot, less
// trailing spaces: "prn.tar.gz" gives PRN, "con .png" gives CON. COM takes one digit from 1, so
// COM0 and COM10 are ordinary.
const DeviceCase kCases[] = {
    {"CON", "CON"},      {"con", "CON"},         {"nul.png", "NUL"},           {"aux.p", "AUX"},
    {"COM1", "COM1"},    {"com9.txt", "COM9"},   {"LPT1.p", "LPT1"},           {"CONIN$", "CONIN$"},
    {"con .png", "CON"}, {"NUL.", "NUL"},        {"prn.tar.gz", "PRN"},        {"COM0", nullptr},
    {"COM10", nullptr},  {"LPT", nullptr},       {"console.p", nullptr},       {"x.con", nullptr},
    {"", nullptr},       {"nulls.png", nullptr}, {"kx_mandelbulb.p", nullptr},
};

TEST(WindowsDeviceNames, AreTheDevicesWithAnyExtension)
{
    for (const DeviceCase& row : kCases) {
        std::string device;
        const bool isDevice = isWindowsDeviceName(row.name, device);
        EXPECT_EQ(isDevice, row.device != nullptr) << "'" << row.name << "'";
        // EXPECT_EQ above does not stop the test, so a wrong match can get here with a null
        // row.device, which must not be compared with a string.
        if (isDevice && row.device != nullptr) {
            EXPECT_EQ(device, row.device) << "'" << row.name << "'";
        }
    }
}

TEST(WindowsDeviceNames, FileNameAfterEitherSlash)
{
    EXPECT_EQ(windowsFileNameOf("C:\\plug-ins/a\\CON"), "CON");
    EXPECT_EQ(windowsFileNameOf("/tmp/x/aux.p"), "aux.p");
    EXPECT_EQ(windowsFileNameOf("NUL"), "NUL");
}

}  // namespace
