#!/bin/sh
# Writes the crix man page with help2man from crix's own help, so the two say the same: the
# overview from "crix --help", a section with the help of every command it lists (and of
# every edit action), and the help topics: the environment, examples, the project file and the
# host's settings.
# usage: crix-man.sh CRIX VERSION OUTPUT
set -eu
crix=$1
version=$2
output=$3
include=$output.h2m
# Text as roff without fill: backslashes doubled, a leading dot or quote kept as text.
verbatim() {
    echo ".nf"
    sed 's/\\/\\\\/g; s/^\./\\\&./; s/^'"'"'/\\\&'"'"'/'
    echo ".fi"
}
commands=$("$crix" --help | sed -n 's/^  \([a-z][a-z-]*\) .*/\1/p' | grep -vx help)
actions=$("$crix" edit --help | sed -n 's/^  crix edit PROJECT \([a-z-]*\).*/\1/p')
{
    echo "[COMMANDS]"
    for command in $commands; do
        echo ".SS crix $command"
        "$crix" "$command" --help | verbatim
        if [ "$command" = edit ]; then
            for action in $actions; do
                echo ".SS crix edit PROJECT $action"
                "$crix" edit PROJECT "$action" --help | verbatim
            done
        fi
    done
    echo "[ENVIRONMENT]"
    "$crix" help environment | verbatim
    echo "[EXAMPLES]"
    "$crix" help examples | verbatim
    echo "[PROJECT FILE]"
    "$crix" help project | verbatim
    echo "[HOST SETTINGS]"
    "$crix" help settings | verbatim
} >"$include"
help2man --no-info --version-string="$version" --include="$include" \
    --name="play, render and edit timeline projects" --output="$output" "$crix"
rm -f "$include"
