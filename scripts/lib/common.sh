# scripts/lib/common.sh: shared by the scripts: installs missing Debian packages and configures/builds.

# Packages that building and testing need on a fresh Debian 12 machine.
TARVIK_PACKAGES=(
    build-essential cmake pkg-config
    clang-format-14 clang-tidy-14
    libxml2-dev libpcre2-dev nlohmann-json3-dev
    libgtest-dev googletest
    qt6-base-dev libgl-dev
    fonts-dejavu-core
    xvfb xauth
    nodejs npm
    clang libclang-rt-14-dev
    openssh-server openssh-client
)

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
