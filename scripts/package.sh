#!/usr/bin/env bash
# Builds the Debian package: an optimised build (the default RelWithDebInfo;
# cpack strips the programs) without the tests into the folder given
# (default: build-package), then cpack. Prints the package's path.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-package}
shift || true
scripts/build.sh "$dir" -DQVC_BUILD_TESTS=OFF "$@" >&2
(cd "$dir" && cpack -G DEB >&2)
ls "$dir"/quorvel-video-converter_*.deb
