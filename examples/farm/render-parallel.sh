#!/bin/bash
# Renders a crix project with GNU parallel, on this machine or on others: the segments of its
# plan run side by side (crix render --segment K/N), then crix join puts the parts together.
#
#   examples/farm/render-parallel.sh PROJECT OUTPUT SEGMENTS [PARTS_DIR] [-- PARALLEL_OPTIONS...]
#
# PARALLEL_OPTIONS go to parallel: -j 4 for four at a time here (default: one per core), or
# --sshlogin 8/render1,8/render2,: to run them on other machines (and this one, ":") over ssh;
# those see the project, its media and PARTS_DIR (default: OUTPUT.parts beside OUTPUT) under
# the same paths and have crix installed (CRIX: its path, default crix on the PATH). A segment
# that fails is run again (--retries 2: the same command renders the same bytes); the join runs
# only when every segment succeeded. CRIX_RENDER_OPTIONS goes to every crix render.
set -euo pipefail

crix=${CRIX:-crix}
args=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    args+=("$1")
    shift
done
[ "${1:-}" = "--" ] && shift
if [ ${#args[@]} -lt 3 ] || [ ${#args[@]} -gt 4 ]; then
    echo "usage: $0 PROJECT OUTPUT SEGMENTS [PARTS_DIR] [-- PARALLEL_OPTIONS...]" >&2
    exit 2
fi
project=$(realpath "${args[0]}")
output=$(realpath -m "${args[1]}")
count=${args[2]}
parts=$(realpath -m "${args[3]:-$output.parts}")
mkdir -p "$parts"
"$crix" plan "$project" --segments "$count" >"$parts/plan.txt"

# parallel quotes each argument of the command for the shell that runs it, here or remote.
seq 1 "$count" | parallel --halt soon,fail=1 --retries 2 "$@" \
    "$crix" render "$project" "$parts/part-{}-of-$count.mkv" --segment "{}/$count" -y \
    ${CRIX_RENDER_OPTIONS:-}
"$crix" join "$parts"/part-*-of-"$count".mkv -o "$output" -y
