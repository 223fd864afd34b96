#!/usr/bin/env bash
# Installs the PowerShell grammar checker of the tests (tests/tools/ps_check) into <build-dir>/ps_check, with its
# npm packages at the versions of its lock file. Run by scripts/test after building; the tests skip the grammar
# check when the checker is not installed.
set -euo pipefail
if [ $# -ne 1 ]; then
    echo "usage: $0 <build-dir>" >&2
    exit 2
fi
source_dir="$(cd "$(dirname "$0")/../tools/ps_check" && pwd)"
target="$1/ps_check"

if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
    echo "error: the PowerShell grammar checker needs node and npm (Debian: nodejs npm)" >&2
    exit 1
fi

mkdir -p "$target"
cp "$source_dir/check.mjs" "$target/check.mjs"
# Reinstall the packages only when the lock file changed.
if ! cmp -s "$source_dir/package-lock.json" "$target/package-lock.json" || [ ! -d "$target/node_modules" ]; then
    cp "$source_dir/package.json" "$source_dir/package-lock.json" "$target/"
    (cd "$target" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
fi
echo "PowerShell grammar checker installed in $target"
