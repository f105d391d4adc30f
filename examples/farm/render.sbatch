#!/bin/bash
# Renders a crix project on a Slurm cluster: a job array renders the segments of its plan, one
# task a segment (crix render --segment $SLURM_ARRAY_TASK_ID/N), and a join job that waits for
# the whole array (--dependency=afterok) puts the parts together (crix join).
#
#   bash examples/farm/render.sbatch PROJECT OUTPUT SEGMENTS [PARTS_DIR]
#
# Run it with bash on a machine that submits jobs: it submits itself twice with sbatch and
# prints the two job ids. The project, its media and PARTS_DIR (default: OUTPUT.parts beside
# OUTPUT) must be on storage that every node sees under the same path, and crix must be
# installed on every node (CRIX: its path, default crix on the PATH). CRIX_RENDER_OPTIONS goes
# to every crix render (e.g. "--crf 18 --vcodec libx264"); SBATCH_OPTIONS to both sbatch calls
# (e.g. "--partition=render --cpus-per-task=8"). Parts are Matroska files; OUTPUT's extension
# chooses the joined container (.mp4: H.264 + AAC, the sound encoded once at the join).
#
# A task that fails leaves the join waiting on a dependency that can no longer be met: render
# that segment again (the same command renders the same bytes) with
#   sbatch --array=K [SBATCH_OPTIONS] examples/farm/render.sbatch segment PROJECT PARTS_DIR N
# and then the join, or scancel the join and submit the whole again; the array is requeued by
# Slurm when a node fails (--requeue).
set -euo pipefail

crix=${CRIX:-crix}
read -r -a render_options <<<"${CRIX_RENDER_OPTIONS:-}"
read -r -a sbatch_options <<<"${SBATCH_OPTIONS:-}"

case "${1:-}" in
segment)
    # One task of the array: segment SLURM_ARRAY_TASK_ID of N.
    project=$2 parts=$3 count=$4
    k=${SLURM_ARRAY_TASK_ID:?"segment runs as a task of a Slurm job array"}
    exec "$crix" render "$project" "$parts/part-$k-of-$count.mkv" --segment "$k/$count" -y \
        "${render_options[@]}"
    ;;
join)
    parts=$2 output=$3 count=$4
    exec "$crix" join "$parts"/part-*-of-"$count".mkv -o "$output" -y
    ;;
esac

if [ $# -lt 3 ] || [ $# -gt 4 ]; then
    echo "usage: bash $0 PROJECT OUTPUT SEGMENTS [PARTS_DIR]" >&2
    exit 2
fi
project=$(realpath "$1")
output=$(realpath -m "$2")
count=$3
parts=$(realpath -m "${4:-$output.parts}")
script=$(realpath "$0")
mkdir -p "$parts"
# The plan is checked here, before anything is queued: a wrong count fails now.
"$crix" plan "$project" --segments "$count" >"$parts/plan.txt"

array=$(sbatch --parsable --requeue --array="1-$count" --job-name=crix-segment \
    --output="$parts/segment-%a.log" "${sbatch_options[@]}" \
    "$script" segment "$project" "$parts" "$count")
array=${array%%;*}
join=$(sbatch --parsable --dependency="afterok:$array" --job-name=crix-join \
    --output="$parts/join.log" "${sbatch_options[@]}" \
    "$script" join "$parts" "$output" "$count")
join=${join%%;*}
echo "segments: job $array (array 1-$count), join: job $join -> $output"
