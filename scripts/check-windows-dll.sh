#!/usr/bin/env bash
# Checks what a Windows host sees of the plug-in DLL: exactly one export, CreateImporter, under
# the module name CliprowImporter (.dll), and imports from Windows' own DLLs and the host's
# kglobal.dll and zentro.dll only.
set -euo pipefail
dll=${1:?usage: check-windows-dll.sh cliprow.dll}
dump=$(i686-w64-mingw32-objdump -p "$dll")
fail=0

# The export table: the "[Ordinal/Name Pointer] Table" lists one line per exported name.
exports=$(awk '/\[Ordinal\/Name Pointer\] Table/{on=1; next} on && /^[ \t]*\[/{print $NF; next} on{on=0}' \
    <<<"$dump")
if [ "$exports" != "CreateImporter" ]; then
    echo "exports: expected only CreateImporter, found:"; printf '  %s\n' $exports; fail=1
fi
module=$(awk '/^Name[ \t]/{print $NF; exit}' <<<"$dump")
if [ "$module" != "CliprowImporter.dll" ]; then
    echo "module name: expected CliprowImporter, found '$module'"; fail=1
fi

allowed='^(kernel32|user32|advapi32|msvcrt|ntdll|ws2_32|shell32|ole32|api-ms-win-[a-z0-9-]+|kglobal|zentro)\.dll$'
imports=$(awk '/DLL Name:/{print $3}' <<<"$dump")
for name in $imports; do
    if ! printf '%s\n' "$name" | tr 'A-Z' 'a-z' | grep -Eq "$allowed"; then
        echo "imports: $name is neither a Windows DLL nor one of the host's libraries"; fail=1
    fi
done
for wanted in kglobal.dll zentro.dll; do
    printf '%s\n' $imports | grep -ix "$wanted" >/dev/null || { echo "imports: $wanted missing"; fail=1; }
done

[ "$fail" = 0 ] && echo "cliprow.dll: one export (CreateImporter), imports: $(echo $imports)"
exit "$fail"
