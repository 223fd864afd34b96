#!/usr/bin/env bash
# Runs a Qt Test program of the Windows build under Wine and judges it by the totals it prints.
#
# Wine (8.0) now and then never finishes ending a process: the program has printed its totals and left main, its last
# thread waits in the process exit for the wine server, and the test would run into CTest's timeout (a killed program
# even reports exit code 0). So the run is watched: once the program has printed that it finished, it gets a grace
# period to end; if it is still there after it, it is ended and the totals decide.
#
# Usage: wine_qt_test.sh WINE WINDOWS_EXE WINDOWS_FONT_FOLDER [ARGUMENTS...]
# Every environment variable TARVIK_WINE_SET_<NAME>=<value> sets <NAME> for the program (for example
# TARVIK_WINE_SET_QT_SCALE_FACTOR=2).
set -uo pipefail

wine=$1
exe=$2
fonts=$3
shift 3
grace_seconds=${TARVIK_WINE_EXIT_GRACE:-20}

log=$(mktemp)
trap 'rm -f "$log"' EXIT

# Wine does not hand environment variables whose names begin with QT_ to Windows programs, so they are set inside
# cmd; QtTest writes to stderr only when asked (otherwise to the debugger channel).
settings="set QT_QPA_PLATFORM=offscreen&& set QT_QPA_FONTDIR=$fonts&& set QT_FORCE_STDERR_LOGGING=1&& "
while IFS='=' read -r name value; do
    [ -n "$name" ] && settings+="set ${name#TARVIK_WINE_SET_}=$value&& "
done < <(env | grep '^TARVIK_WINE_SET_[A-Za-z0-9_]*=')
"$wine" cmd /c "$settings$exe${*:+ $*}" >"$log" 2>&1 &
runner=$!

# Ends the process whose first command-line word is the given Windows path.
end_windows_program() {
    local proc first
    for proc in /proc/[0-9]*; do
        first=$({ tr '\0' '\n' <"$proc/cmdline"; } 2>/dev/null | head -n 1)
        [[ "$first" == "$1" || "$first" == "$1 "* ]] && kill -KILL "${proc#/proc/}" 2>/dev/null
    done
    return 0
}

finished_at=""
ended_by_us=0
while kill -0 "$runner" 2>/dev/null; do
    if [ -z "$finished_at" ] && grep -q '^\*\*\*\*\*\*\*\*\* Finished testing of ' "$log"; then
        finished_at=$SECONDS
    fi
    if [ -n "$finished_at" ] && [ $((SECONDS - finished_at)) -ge "$grace_seconds" ]; then
        # The Windows program is a process of its own (its command line is its Windows path); ending it lets cmd and
        # the wine loader end too.
        end_windows_program "$exe"
        ended_by_us=1
        break
    fi
    sleep 1
done
wait "$runner" 2>/dev/null
status=$?

cat "$log"
totals=$(grep -E '^Totals: [0-9]+ passed, [0-9]+ failed' "$log" | tail -n 1)
if [ "$ended_by_us" -eq 1 ]; then
    echo "note: the program printed its totals but did not end within $grace_seconds s under Wine; it was ended"
    [[ "$totals" =~ ^Totals:\ [0-9]+\ passed,\ 0\ failed ]] && exit 0
    exit 1
fi
if [ "$status" -eq 0 ] && [ -z "$totals" ]; then
    echo "error: the program ended without printing its totals" >&2
    exit 1
fi
exit "$status"
