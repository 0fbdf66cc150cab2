#!/usr/bin/env bash
# Sets everything up and starts the converter.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build
if [ -x build/bin/VideoConverterApp ]; then
  exec build/bin/VideoConverterApp "$@"
fi
echo "The engine and the encoder tool are built in build/bin; the converter's window is not part of this build yet."
