#!/usr/bin/env bash
# Installs a build into a temporary prefix and uses it as an outsider would: checks what was
# installed (sonames, crix on the prefix's bin, headers, man page, bash completion), builds the
# embedding example from the text of docs/embedding.md with pkg-config and again with
# find_package(Cliprow), and runs both on the demo project (with its media generated beside
# it, played from another directory).
#   scripts/check-install.sh BUILD_DIR
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: check-install.sh BUILD_DIR}" && pwd)
work=$(mktemp -d /tmp/cliprow_install_XXXXXX)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

fail() { echo "check-install: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null
libdirs=("$prefix"/lib*/)
libdir=${libdirs[0]}
libdir=${libdir%/}

for file in bin/crix include/zentro/interfaces.h include/zentro/reference_host.h \
    share/man/man1/crix.1 share/bash-completion/completions/crix; do
    [ -e "$prefix/$file" ] || fail "$file is not installed"
done
for lib in cliprow cliprowhost kglobal zentro tevlin; do
    soname=$(readelf -d "$libdir/lib$lib.so" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')
    [ "$soname" = "lib$lib.so.0" ] || fail "lib$lib.so has the soname '$soname'"
    [ -e "$libdir/$soname" ] || fail "$soname is not installed"
done
grep -q '^\.SS crix render' "$prefix/share/man/man1/crix.1" || fail "the man page has no commands"
bash -n "$prefix/share/bash-completion/completions/crix" || fail "the completion is not bash"
"$prefix/bin/crix" --version | grep '^plug-in 0\.' >/dev/null || fail "installed crix finds no plug-in"

# The demo project, with its media, somewhere else than where it is played from.
mkdir -p "$work/demo"
cp "$source_dir/examples/demo.crix" "$work/demo/"
"$build/bin/cliprow-testmedia" "$work/demo/media" >/dev/null

# The example exactly as docs/embedding.md shows it: its C++ block.
sed -n '/^```cpp$/,/^```$/p' "$source_dir/docs/embedding.md" | sed '1d;$d' >"$work/play.cpp"
grep -q 'int main' "$work/play.cpp" || fail "no example program in docs/embedding.md"

# A sanitized build's libraries need the runtime in the program too. Its dlopen interceptor
# calls the loader from the sanitizer's library, which has no rpath, so the example's
# dlopen("libcliprow.so") finds the plug-in only through LD_LIBRARY_PATH there.
extra=()
run_env=()
if ldd "$libdir/libcliprowhost.so" | grep libasan >/dev/null; then
    extra=(-fsanitize=address,undefined)
    run_env=(LD_LIBRARY_PATH="$libdir")
fi

export PKG_CONFIG_PATH=$libdir/pkgconfig
# shellcheck disable=SC2046
c++ -std=c++17 "${extra[@]}" "$work/play.cpp" $(pkg-config --cflags --libs cliprowhost) \
    -Wl,-rpath,"$(pkg-config --variable=libdir cliprowhost)" -o "$work/play"

mkdir -p "$work/package"
cat >"$work/package/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.18)
project(play CXX)
find_package(Cliprow 0.1 REQUIRED)
add_executable(play "$work/play.cpp")
target_compile_features(play PRIVATE cxx_std_17)
target_compile_options(play PRIVATE ${extra[*]:-})
target_link_options(play PRIVATE ${extra[*]:-})
target_link_libraries(play PRIVATE Cliprow::host)
CMAKE
cmake -S "$work/package" -B "$work/package/build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/package/build" >/dev/null

for program in "$work/play" "$work/package/build/play"; do
    output=$(cd / && env "${run_env[@]}" "$program" "$work/demo/demo.crix") ||
        fail "$program failed on the demo project: $output"
    grep -q 'kind 1 640x360' <<<"$output" || fail "$program: no 640x360 video: $output"
    grep -q 'stopped: 10021016 End of timeline' <<<"$output" || fail "$program: $output"
    if (cd / && env "${run_env[@]}" "$program" "$work/nothing.crix" >/dev/null 2>&1); then
        fail "$program succeeds on a missing project"
    fi
done
echo "install: ok ($prefix)"
