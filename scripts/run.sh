#!/usr/bin/env bash
# Installs what is missing, builds Fenmora and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
./scripts/build.sh build-app -DFENMORA_TESTS=OFF -DFENMORA_BENCH=OFF
if [ -x build-app/ui/fenmora ]; then
  exec build-app/ui/fenmora
fi
echo "Fenmora's core is built (build-app/libfenmora_core.a); the desktop window is not there yet."
