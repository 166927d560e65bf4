#!/usr/bin/env bash
# Installs the Debian packages that building and testing need. Safe to run again.
set -euo pipefail
# clang and libclang-rt-dev (sanitizer and libFuzzer runtimes): the Clang build and the fuzz programs.
pkgs=(build-essential cmake pkg-config libgtest-dev libgmock-dev libbenchmark-dev libglpk-dev libcurl4-openssl-dev
      clang libclang-rt-dev
      libxlsxwriter-dev python3-openpyxl
      # SuiteSparse KLU: the sparse LU of the load flow's Newton step.
      libsuitesparse-dev
      # The main window (Qt 6 Widgets) and the display its screenshot test runs on.
      qt6-base-dev xvfb xauth)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
