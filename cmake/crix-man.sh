#!/bin/sh
# Writes the crix man page with help2man from crix's own help: the overview from
# "crix --help", then one section with the help of every command.
# usage: crix-man.sh CRIX VERSION OUTPUT
set -eu
crix=$1
version=$2
output=$3
include=$output.h2m
{
    echo "[COMMANDS]"
    for command in info render plan join frames feature thumbs edit effects; do
        echo ".SS crix $command"
        echo ".nf"
        "$crix" "$command" --help | sed 's/\\/\\\\/g; s/^\./\\\&./'
        echo ".fi"
    done
} >"$include"
help2man --no-info --version-string="$version" --include="$include" \
    --name="play, render and edit timeline projects" --output="$output" "$crix"
rm -f "$include"
