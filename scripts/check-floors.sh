#!/usr/bin/env bash
# Checks the include floors: every folder of the plug-in includes only its own headers and
# those of the floors below it, and the host side never reaches into the plug-in core (crix
# alone reads projects with the core's reader, and the interchange library, which stands on the
# timeline model beside crix, works on that model); the unit tests mirror the folders they test
# and stand where those stand.
# Exits non-zero and names each offending line otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."

# folder -> the include roots it may use besides its own
declare -A allowed=(
    [base]="zentro"
    [utils]="zentro base"
    [timeline]="zentro base utils"
    [trim]="zentro base utils"
    [composite]="zentro base utils timeline trim"
    [plugin]="zentro base utils timeline trim composite"
    [host/kglobal]="zentro"
    [host/zentro]="zentro"
    [host/overlay]="zentro host/zentro host/kglobal"
    [host/services]="zentro host/zentro host/kglobal host/overlay"
    [interchange]="zentro base utils timeline"
    [tools/crix]="zentro host/services host/zentro host/kglobal host/overlay base utils timeline interchange"
)

# The unit tests mirror the plug-in core and the interchange library: tests/unit/FOLDER tests
# FOLDER, so it stands where FOLDER stands and may use the unit tests' helpers of its floor and
# those below it, the unit side's doubles (tests/unit/support) and the helpers both sides share
# (tests/support).
unit_folders=(base utils timeline trim composite plugin interchange)
for folder in "${unit_folders[@]}"; do
    roots="${allowed[$folder]} $folder"
    helpers=""
    for root in $roots; do
        [ "$root" = zentro ] || helpers+=" unit/$root"
    done
    allowed[tests/unit/$folder]="$roots$helpers unit/support tests/support"
done
allowed[tests/unit/support]="zentro base utils unit/support tests/support"
allowed[tests/support]="tests/support"

status=0
for dir in tests/unit/*/; do
    dir=${dir%/}
    if [ -z "${allowed[$dir]+set}" ]; then
        echo "$dir: a unit test folder is named after the folder of the code it tests"
        status=1
    fi
done

for folder in "${!allowed[@]}"; do
    [ -d "$folder" ] || continue
    roots=" ${allowed[$folder]} $folder "
    while IFS= read -r hit; do
        file=${hit%%:*}
        rest=${hit#*:}
        line=${rest%%:*}
        target=$(sed -E 's/.*#include "([^"]+)".*/\1/' <<<"${rest#*:}")
        ok=0
        for root in $roots; do
            case "$target" in "$root"/*) ok=1 ;; esac
        done
        # a header beside the including file
        [ "$ok" = 0 ] && [ -e "$(dirname "$file")/$target" ] && [[ "$target" != */* ]] && ok=1
        if [ "$ok" = 0 ]; then
            echo "$file:$line: $folder may not include \"$target\""
            status=1
        fi
    done < <(find "$folder" -maxdepth 2 -name '*.h' -o -name '*.cpp' | sort |
        xargs grep -Hn '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' || true)
done
[ "$status" = 0 ] && echo "include floors: ok"
exit "$status"
