#!/usr/bin/env bash
# Configures and builds into the folder given (default: build). Further
# arguments go to cmake, e.g. -DQVC_SANITIZE=ON.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
shift || true
cmake -S . -B "$dir" -G Ninja "$@"
cmake --build "$dir" -j "$(nproc)"
