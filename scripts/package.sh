#!/usr/bin/env bash
# Builds the Debian package of Ledra: build-package/ledra_<version>_<arch>.deb.
#
#   scripts/package.sh            then: sudo apt install ./build-package/ledra_*.deb
#
# The package holds the command `ledra` (menu entry "Ledra", and "Ledra (démonstration)"),
# the management-server simulator for the demonstration, and the files a user's data folder
# (~/.local/share/Ledra) starts from.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

BUILD_DIR=build-package
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DLEDRA_BUILD_TESTS=OFF -DLEDRA_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)" --target Ledra_project gestion_server
rm -f "$BUILD_DIR"/ledra_*.deb
(cd "$BUILD_DIR" && cpack -G DEB)
ls "$PWD/$BUILD_DIR"/ledra_*.deb
