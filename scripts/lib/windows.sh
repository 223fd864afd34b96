# scripts/lib/windows.sh: shared by the Windows scripts: the Windows kit, the cross build and Wine.
# Needs scripts/lib/common.sh and the repository root as the current folder.

# What cross-building for Windows and running the result under Wine need, beyond TARVIK_PACKAGES.
TARVIK_WINDOWS_PACKAGES=(
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
    wine wine64
    googletest
    qt6-base-dev qt6-base-dev-tools
    xz-utils
)

windows_kit_help() {
    cat >&2 <<'HELP'
The Windows build needs the Windows kit (Qt 6.4.2 for mingw-w64, static libxml2 and PCRE2).
Give it in TARVIK_WINDOWS_SDK, either as the unpacked folder (holding qt6/ and deps/) or as the .tar.xz file:
    TARVIK_WINDOWS_SDK=/path/to/windows-sdk-qt6.4.2-mingw-w64.tar.xz scripts/test-windows
Without the prebuilt kit, make it from Debian's source packages (about an hour on 2 cores):
    scripts/build-windows-sdk          # leaves build-windows-sdk/windows-sdk-qt6.4.2-mingw-w64.tar.xz
HELP
}

# Prints the folder of the Windows kit, unpacking TARVIK_WINDOWS_SDK into the build folder when it is an archive.
# $1: the build folder (absolute); $2: the folder the caller was started in (for relative TARVIK_WINDOWS_SDK).
windows_kit() {
    local build_dir=$1 caller_dir=$2
    local given=${TARVIK_WINDOWS_SDK:-}
    if [ -z "$given" ] && [ -f build-windows-sdk/windows-sdk-qt6.4.2-mingw-w64.tar.xz ]; then
        given=build-windows-sdk/windows-sdk-qt6.4.2-mingw-w64.tar.xz
    fi
    if [ -z "$given" ]; then
        echo "error: TARVIK_WINDOWS_SDK is not set." >&2
        windows_kit_help
        return 1
    fi
    local source=""
    case $given in
        /*) source=$given ;;
        *) if [ -e "$caller_dir/$given" ]; then source=$caller_dir/$given; else source=$PWD/$given; fi ;;
    esac
    if [ ! -e "$source" ]; then
        echo "error: TARVIK_WINDOWS_SDK=$given does not exist." >&2
        windows_kit_help
        return 1
    fi
    if [ -d "$source" ]; then
        [ -d "$source/windows-sdk/qt6" ] && source=$source/windows-sdk
        if [ ! -d "$source/qt6" ] || [ ! -d "$source/deps" ]; then
            echo "error: $source holds no qt6/ and deps/ folders." >&2
            windows_kit_help
            return 1
        fi
        (cd "$source" && pwd)
        return 0
    fi
    # An archive: unpack it once; a stamp with its size and time tells whether the unpacked copy is current.
    local stamp
    stamp=$(stat -c '%s %Y' "$source")
    mkdir -p "$build_dir"
    if [ ! -f "$build_dir/windows-sdk/.unpacked-from" ] || [ "$(cat "$build_dir/windows-sdk/.unpacked-from")" != "$stamp" ]; then
        echo "Unpacking the Windows kit $source" >&2
        rm -rf "$build_dir/windows-sdk"
        tar -xJf "$source" -C "$build_dir"
        if [ ! -d "$build_dir/windows-sdk/qt6" ]; then
            echo "error: $source did not unpack to windows-sdk/qt6." >&2
            return 1
        fi
        echo "$stamp" >"$build_dir/windows-sdk/.unpacked-from"
    fi
    echo "$build_dir/windows-sdk"
}

# Configures and builds the given targets (all when none are given) for Windows in $1 with the kit in $2. Warnings are
# errors, as in scripts/test: the code inside _WIN32 is compiled only here.
windows_build() {
    local build_dir=$1 kit=$2
    shift 2
    cmake -S . -B "$build_dir" \
        -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-toolchain.cmake" \
        -DTARVIK_WINDOWS_KIT="$kit" \
        -DCMAKE_BUILD_TYPE=Release -DTARVIK_SANITIZE=OFF -DTARVIK_BUILD_GUI=ON -DTARVIK_WERROR=ON
    local targets=()
    local target
    for target in "$@"; do targets+=(--target "$target"); done
    cmake --build "$build_dir" --parallel "$(build_jobs)" "${targets[@]}"
}

# A Wine folder of its own inside the build folder and one wineserver for all the programs started after this
# (without it every start pays for a new server and ctest waits for the leftover processes of each).
# $1: the build folder (absolute); $2: the kit's folder.
wine_start() {
    local build_dir=$1 kit=$2
    export WINEPREFIX=$build_dir/wineprefix
    export WINEARCH=win64
    export WINEDEBUG=-all
    # No Mono or Gecko installer: the programs need neither.
    export WINEDLLOVERRIDES="mscoree=;mshtml="
    local dll_folders=("$kit/qt6/bin" /usr/lib/gcc/x86_64-w64-mingw32/*-posix /usr/x86_64-w64-mingw32/lib)
    local winepath="" folder
    for folder in "${dll_folders[@]}"; do
        if [ -d "$folder" ]; then winepath+="${winepath:+;}Z:${folder//\//\\}"; fi
    done
    export WINEPATH=$winepath
    mkdir -p "$WINEPREFIX"
    wineserver -p </dev/null >/dev/null 2>&1 || true  # fails harmlessly when one runs already
    # Wine's own services start with the first program; start them now, outside ctest, so that they hold none of
    # its output pipes.
    wineboot -i </dev/null >/dev/null 2>&1 || true
    wine cmd /c exit </dev/null >/dev/null 2>&1 || true
    # The first program that needs the desktop window (the wizard tests do) starts explorer.exe /desktop.
    wine rundll32 user32.dll,GetDesktopWindow </dev/null >/dev/null 2>&1 || true
}

wine_stop() {
    [ -n "${WINEPREFIX:-}" ] && wineserver -k >/dev/null 2>&1 || true
}
