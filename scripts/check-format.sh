#!/usr/bin/env bash
# Fails when a tracked C++ file differs from what clang-format (version 14) makes of it.
set -euo pipefail
cd "$(dirname "$0")/.."
fmt=$(command -v clang-format-14 || command -v clang-format || true)
if [ -z "$fmt" ]; then
    echo "clang-format not found (scripts/install-deps.sh --test installs it)" >&2
    exit 1
fi
files=$(git ls-files '*.h' '*.cpp' 2>/dev/null || find . -name '*.h' -o -name '*.cpp')
[ -z "$files" ] && exit 0
# shellcheck disable=SC2086
"$fmt" --dry-run --Werror $files
