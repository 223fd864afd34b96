#!/usr/bin/env bash
# Start-up time of the wizard until the first page is painted, off screen, median of N runs: from launching the
# process (libraries loaded included) and from entering main.
# Usage: bench/gui_startup.sh [build dir, default build] [runs, default 7]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-7}
app="$build/app"
[ -x "$app/tarvik-installer" ] || { echo "no $app/tarvik-installer: build it first (scripts/run builds it)" >&2; exit 1; }

from_launch=()
in_main=()
for _ in $(seq "$runs"); do
    start=$(date +%s%3N)
    line=$(cd "$app" && QT_QPA_PLATFORM=offscreen QT_QPA_FONTDIR=/usr/share/fonts/truetype/dejavu \
        TARVIK_REPORT_STARTUP_MS=1 ./tarvik-installer 2>/dev/null)
    main_ms=$(echo "$line" | sed -n 's/^first page shown after \([0-9.]*\) ms in main.*/\1/p')
    painted=$(echo "$line" | sed -n 's/.*at \([0-9]*\) ms since the epoch$/\1/p')
    in_main+=("$main_ms")
    from_launch+=("$((painted - start))")
done
median() { printf '%s\n' "$@" | sort -n | sed -n "$(( ($# + 1) / 2 ))p"; }
echo "from launch (ms): ${from_launch[*]}"
echo "in main (ms):     ${in_main[*]}"
echo "median from launch to first page: $(median "${from_launch[@]}") ms; in main: $(median "${in_main[@]}") ms"
