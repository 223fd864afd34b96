# scripts/lib/common.sh: shared by the scripts: installs missing Debian packages and configures/builds.

# The Debian 12 packages each step needs, so that a step installs only what it uses.
# Building core and the headless command:
TARVIK_BUILD_PACKAGES=(build-essential cmake pkg-config libxml2-dev libpcre2-dev nlohmann-json3-dev)
# The wizard (Qt's CMake files look for OpenGL's headers):
TARVIK_GUI_PACKAGES=(qt6-base-dev libgl-dev)
# The tests beyond a build: GoogleTest, the fonts the window tests measure with, node and npm for the PowerShell
# grammar checker (tests/setup/ps_check.sh), sshd and ssh for the module's remoting tests, and a virtual X server
# with a window manager, xdotool and xprop for the busy window's test on a real display (tests/tools/xvfb_test.sh):
TARVIK_TEST_PACKAGES=(libgtest-dev googletest fonts-dejavu-core nodejs npm openssh-server openssh-client
    xvfb xauth openbox xdotool x11-utils)
# The fuzz targets: clang with libFuzzer's runtime.
TARVIK_FUZZ_PACKAGES=(clang libclang-rt-14-dev)
# Everything scripts/test builds and runs (scripts/lint installs clang-format and clang-tidy itself).
TARVIK_PACKAGES=("${TARVIK_BUILD_PACKAGES[@]}" "${TARVIK_GUI_PACKAGES[@]}" "${TARVIK_TEST_PACKAGES[@]}")

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs whichever of the given Debian packages are missing (after one apt-get update).
ensure_packages() {
    local missing=()
    local package
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$package")
        fi
    done
    # Node.js from another source may already provide node and npm.
    if command -v node >/dev/null 2>&1 && command -v npm >/dev/null 2>&1; then
        local filtered=()
        for package in "${missing[@]}"; do
            [ "$package" = nodejs ] || [ "$package" = npm ] || filtered+=("$package")
        done
        missing=("${filtered[@]+"${filtered[@]}"}")
    fi
    if [ "${#missing[@]}" -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        as_root apt-get update -qq
        as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
    fi
}

# How many jobs builds and test runs use: one per core. (Not named jobs, which is a shell builtin.)
build_jobs() {
    nproc 2>/dev/null || echo 2
}
