#!/usr/bin/env bash
# Installs what is missing, builds Fenmora and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
./scripts/build.sh build -DFENMORA_TESTS=OFF -DFENMORA_BENCH=OFF
if [ -x build/ui/fenmora ]; then
  exec build/ui/fenmora
fi
echo "Fenmora's core is built (build/libfenmora_core.a); the desktop window is not there yet."
