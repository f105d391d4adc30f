#!/usr/bin/env bash
# Installs the Debian packages the build and the test suite need. Safe to run again: packages
# that are already installed are skipped, and nothing is downloaded when all are present.
#   scripts/install-deps.sh          packages for building and running the project
#   scripts/install-deps.sh --test   also the 32-bit toolchain, the fuzzing runtime and the
#                                    schedulers the render-farm recipes are tested with
#   scripts/install-deps.sh --windows  the 32-bit Windows cross toolchain, Wine and the tools to
#                                      fetch Debian's source packages (scripts/build-windows.sh)
set -euo pipefail

want_test=0
want_windows=0
[ "${1:-}" = "--test" ] && want_test=1
[ "${1:-}" = "--windows" ] && want_windows=1

packages=(
    build-essential cmake pkg-config
    libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev libavfilter-dev
    libass-dev libfontconfig-dev fonts-dejavu-core
    libtinyxml2-dev rapidjson-dev
    libgtest-dev googletest
    help2man bash-completion
)
if [ "$want_test" = 1 ]; then
    # locales: localedef builds the comma-decimal locale a unit test runs under. slurm-wlm,
    # munge and parallel: the render-farm recipes run under a one-node Slurm and GNU parallel.
    packages+=(g++-multilib clang libclang-rt-14-dev clang-format-14 libtinyxml2-dev:i386 locales
               slurm-wlm munge parallel)
fi
if [ "$want_windows" = 1 ]; then
    packages=(cmake dpkg-dev xz-utils googletest g++-mingw-w64-i686 wine wine32:i386)
fi

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"

if printf '%s\n' "${packages[@]}" | grep ':i386$' >/dev/null; then
    if ! dpkg --print-foreign-architectures | grep -x i386 >/dev/null; then
        $SUDO dpkg --add-architecture i386
        need_update=1
    fi
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep "install ok installed" >/dev/null; then
        missing+=("$p")
    fi
done

if [ "${#missing[@]}" -eq 0 ]; then
    exit 0
fi

echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get -o DPkg::Lock::Timeout=900 update -qq
$SUDO apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}"
