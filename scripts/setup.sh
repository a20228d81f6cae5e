#!/usr/bin/env bash
# Installs the Debian packages the build needs, when missing: those of the
# product (to build it and run it), or with --tests those of the tests, the
# sanitizer and fuzzing builds, the benchmarks and the outside judges too.
set -euo pipefail
packages=(cmake ninja-build g++ lld libtomlplusplus-dev libcli11-dev libncurses-dev libpng-dev zlib1g-dev
  pkg-config libcups2-dev libcairo2-dev console-data fonts-dejavu-core)
if [ "${1:-}" = --tests ]; then
  packages+=(clang libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev libvterm-dev libattr1-dev
    clang-format dosfstools mtools lhasa tmux hyperfine util-linux netpbm xxd man-db dpkg-dev lintian python3
    cups cups-bsd cups-client poppler-utils
    qemu-system-x86 linux-image-amd64 busybox-static cpio)
fi
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
