# Shared by scripts/build and scripts/test. Sourced, not run.

set -euo pipefail

KX_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
# Every core unless KX_JOBS says otherwise (a shared machine).
KX_JOBS="${KX_JOBS:-$(nproc 2>/dev/null || echo 2)}"

# Debian packages the builds and tests need.
KX_PACKAGES=(
    cmake ninja-build make g++ pkg-config
    libgtest-dev googletest libbenchmark-dev
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
    wine wine64
    libstb-dev libcli11-dev nlohmann-json3-dev newlib-source
    pandoc
    clang libclang-rt-14-dev clang-format-14 valgrind
    python3 python3-pefile python3-mpmath unzip strace assimp-utils
)

kx_say() {
    printf '%s\n' "$*" >&2
}

kx_fail() {
    printf '%s: %s\n' "$(basename "$0")" "$*" >&2
    exit 1
}

# Installs whatever of the given packages is missing when run as root;
# otherwise names the one command that would. Silent when nothing is missing.
kx_ensure_packages() {
    local missing=()
    local package
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$package")
        fi
    done
    if [ "${#missing[@]}" -eq 0 ]; then
        return 0
    fi
    if [ "$(id -u)" -ne 0 ]; then
        kx_fail "missing Debian packages; install them with:
    sudo apt-get install -y --no-install-recommends ${missing[*]}"
    fi
    kx_say "Installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    if ! apt-get install -y --no-install-recommends "${missing[@]}" >/tmp/kx-apt-install.log 2>&1; then
        apt-get update -q >/tmp/kx-apt-update.log 2>&1 || kx_fail "apt-get update failed (see /tmp/kx-apt-update.log)"
        apt-get install -y --no-install-recommends "${missing[@]}" >/tmp/kx-apt-install.log 2>&1 ||
            kx_fail "apt-get install failed (see /tmp/kx-apt-install.log)"
    fi
}

# kx_build PRESET: configures and builds, with the preset's settings alone
# (warnings as errors among them): the same flags, and so the same objects,
# as `cmake --preset` gives, whichever of them ran last.
kx_build() {
    local preset="$1"
    local cache="build/$preset/CMakeCache.txt"
    # A folder configured with another generator cannot be switched in
    # place; say so rather than let CMake fail with a page of text.
    if [ -f "$cache" ] && ! grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' "$cache"; then
        kx_fail "build/$preset was configured with another generator than Ninja; remove that folder and run again"
    fi
    cmake --preset "$preset" >/dev/null ||
        kx_fail "configuring preset $preset failed"
    cmake --build --preset "$preset" --parallel "$KX_JOBS" || kx_fail "building preset $preset failed"
}
