#!/usr/bin/env bash
# Builds Ledra and runs the whole test suite on Qt's offscreen platform.
# LEDRA_SANITIZE=1 builds with the address and undefined-behaviour sanitizers.
#
# The suite runs in a network namespace of its own where only loopback is up, so a test that
# reaches for any address outside 127.0.0.0/8 (a name server included) fails instead of
# leaving the machine. Where no such namespace can be made, the suite runs on the machine's
# network and the script says why.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

SANITIZE=OFF
BUILD_DIR=build-test
if [ "${LEDRA_SANITIZE:-0}" = "1" ]; then
  SANITIZE=ON
  BUILD_DIR=build-test-asan
fi
JOBS=$(nproc)

cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLEDRA_SANITIZE="$SANITIZE"
cmake --build "$BUILD_DIR" -j"$JOBS"

export QT_QPA_PLATFORM=offscreen
cd "$BUILD_DIR"
CTEST=(ctest --output-on-failure -j"$JOBS" --timeout 600)

# Runs "$@" with only loopback for a network. As root: a plain network namespace. As a user:
# a user namespace makes us root there just long enough to bring loopback up, and a second
# one maps us back to our own ids, so the tests keep the rights of the user who runs them.
isolated() {
  if [ "$(id -u)" -eq 0 ]; then
    unshare --net -- sh -c 'ip link set lo up && exec "$@"' sh "$@"
  else
    unshare --user --map-root-user --net -- bash -c \
      'ip link set lo up && exec unshare --user --map-user="$1" --map-group="$2" -- "${@:3}"' \
      isolated "$(id -u)" "$(id -g)" "$@"
  fi
}

if why=$(isolated true 2>&1); then
  echo "scripts/test.sh: running the suite with loopback only (network namespace)"
  isolated "${CTEST[@]}"
else
  echo "scripts/test.sh: no network namespace with loopback only (${why:-unshare failed})," \
    "running the suite on the machine's network; the link suites' own guard still fails" \
    "a test that sends outside 127.0.0.0/8" >&2
  "${CTEST[@]}"
fi
