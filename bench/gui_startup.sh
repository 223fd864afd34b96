#!/usr/bin/env bash
# Start-up time of the wizard until the first page is painted, off screen, median of N runs: from launching the
# process (libraries loaded included) and from entering main.
# It runs gui_startup_bench (bench/gui_startup_bench.cpp: the wizard's start with a probe of the first paint) in the
# build's application folder.
# Usage: bench/gui_startup.sh [build dir, default build] [runs, default 7]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-7}
app="$build/app"
probe="$(cd "$build" && pwd)/bench/gui_startup_bench"
[ -x "$probe" ] && [ -d "$app" ] ||
    { echo "no $probe or $app: build the targets gui_startup_bench and tarvik_app_folder first" >&2; exit 1; }

from_launch=()
in_main=()
for _ in $(seq "$runs"); do
    start=$(date +%s%3N)
    line=$(cd "$app" && QT_QPA_PLATFORM=offscreen QT_QPA_FONTDIR=/usr/share/fonts/truetype/dejavu \
        "$probe" 2>/dev/null)
    main_ms=$(echo "$line" | sed -n 's/^first page shown after \([0-9.]*\) ms in main.*/\1/p')
    painted=$(echo "$line" | sed -n 's/.*at \([0-9]*\) ms since the epoch$/\1/p')
    in_main+=("$main_ms")
    from_launch+=("$((painted - start))")
done
median() { printf '%s\n' "$@" | sort -n | sed -n "$(( ($# + 1) / 2 ))p"; }
echo "from launch (ms): ${from_launch[*]}"
echo "in main (ms):     ${in_main[*]}"
echo "median from launch to first page: $(median "${from_launch[@]}") ms; in main: $(median "${in_main[@]}") ms"
