#!/usr/bin/env bash
# Builds Fenmora's Debian package: scripts/package.sh prints the path of the .deb it made.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh >&2
./scripts/build.sh build-package -DCMAKE_BUILD_TYPE=Release -DFENMORA_TESTS=OFF -DFENMORA_BENCH=OFF >&2
(cd build-package && cpack -G DEB >&2)
realpath build-package/fenmora_*_amd64.deb
