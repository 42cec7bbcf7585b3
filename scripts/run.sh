#!/usr/bin/env bash
# Installs what is missing, builds Fenmora and starts it: scripts/run.sh [PHOTO | fenmora's options...]
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
./scripts/build.sh build-app -DFENMORA_TESTS=OFF -DFENMORA_BENCH=OFF
exec build-app/ui/fenmora "$@"
