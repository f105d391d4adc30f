#!/usr/bin/env bash
# Builds the plug-in for 32-bit Windows with MinGW-w64: cliprow.dll, the kglobal.dll it imports
# from and an import library for the host's zentro.dll, with tinyxml2 compiled in from Debian's
# source package. Installs what it needs first.
#   scripts/build-windows.sh          build into build/windows (BUILD_DIR overrides)
#   scripts/build-windows.sh --test   also check the DLL's exports and imports and run the unit
#                                     tests and the DLL boundary test under Wine, headless
set -euo pipefail
cd "$(dirname "$0")/.."

want_test=0
[ "${1:-}" = "--test" ] && want_test=1
build=${BUILD_DIR:-build/windows}
jobs=${CLIPROW_JOBS:-$(nproc 2>/dev/null || echo 2)}

scripts/install-deps.sh --windows
mkdir -p "$build"
build=$(cd "$build" && pwd)

# tinyxml2 from Debian's source package. The deb-src list and the package lists live in the
# build folder, so the machine's apt configuration stays as it is.
version=$(dpkg-query -W -f='${Version}' libtinyxml2-dev 2>/dev/null || true)
tinyxml2="$build/src/tinyxml2"
if [ ! -f "$tinyxml2/tinyxml2.cpp" ]; then
    apt_dir="$build/apt"
    mkdir -p "$apt_dir/lists/partial" "$apt_dir/sources.list.d" "$build/src"
    codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
    echo "deb-src http://deb.debian.org/debian $codename main" >"$apt_dir/sources.list"
    apt_options=(-qq -o "Dir::Etc::SourceList=$apt_dir/sources.list"
                 -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
                 -o "Dir::State::Lists=$apt_dir/lists" -o "Debug::NoLocking=1"
                 -o "APT::Sandbox::User=root")
    apt-get "${apt_options[@]}" update
    (
        cd "$build/src"
        rm -rf tinyxml2 tinyxml2_*
        # The version of the Linux build's library when the archive still has it, else the
        # archive's own.
        { [ -n "$version" ] && apt-get "${apt_options[@]}" source --download-only \
            "tinyxml2=$version"; } || apt-get "${apt_options[@]}" source --download-only tinyxml2
        dpkg-source -x tinyxml2_*.dsc tinyxml2 >/dev/null
    )
fi

cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-i686.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCLIPROW_TINYXML2_SOURCE_DIR="$tinyxml2" \
    -DCLIPROW_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j"$jobs"

[ "$want_test" = 1 ] || exit 0

echo "-- cliprow.dll: exports and imports"
scripts/check-windows-dll.sh "$build/bin/cliprow.dll"

echo "-- tests under Wine"
export WINEPREFIX="$build/wine" WINEDEBUG=-all WINEARCH=win32
# No Mono or Gecko prompts (nothing here needs them), and no debugger: a test program that
# crashes fails at once instead of waiting in winedbg.
export WINEDLLOVERRIDES="mscoree,mshtml=,winedbg.exe=d"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    env -u DISPLAY wineboot -i >/dev/null 2>&1
    wineserver -w
fi
env -u DISPLAY ctest --test-dir "$build" --output-on-failure -j"$jobs" --timeout 600
wineserver -k 2>/dev/null || true
