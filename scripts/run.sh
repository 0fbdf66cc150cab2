#!/usr/bin/env bash
# Sets everything up and starts the converter.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build
# Without a desktop the converter says so and how to run it under Xvfb.
exec build/bin/VideoConverterApp "$@"
