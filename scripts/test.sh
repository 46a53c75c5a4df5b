#!/usr/bin/env bash
# Checks the sources' layout, builds Ledra with warnings as errors and runs the whole test suite
# on Qt's offscreen platform, twice: under the C locale and under fr_FR.UTF-8, whose decimal
# mark is a comma, as on the bookkeeper's desktop.
# LEDRA_SANITIZE=1 builds with the address and undefined-behaviour sanitizers.
#
# The suite runs in a network namespace of its own where only loopback is up, so a test that
# reaches for any address outside 127.0.0.0/8 (a name server included) fails instead of
# leaving the machine. Where no such namespace can be made, the suite runs on the machine's
# network and the script says why.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

# A layout fault fails the command, but only once the suite has run.
format_status=0
bash scripts/check_format.sh || format_status=$?

SANITIZE=OFF
BUILD_DIR=build-test
if [ "${LEDRA_SANITIZE:-0}" = "1" ]; then
  SANITIZE=ON
  BUILD_DIR=build-test-asan
fi
JOBS=$(nproc)

cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLEDRA_SANITIZE="$SANITIZE" -DLEDRA_WERROR=ON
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

# The same suite under each locale; the French one must exist (scripts/setup.sh makes it).
if ! locale -a 2>/dev/null | grep -qix 'fr_FR\.utf-\?8'; then
  echo "scripts/test.sh: the locale fr_FR.UTF-8 is missing; scripts/setup.sh generates it" >&2
  exit 1
fi
RUNNER=()
if why=$(isolated true 2>&1); then
  echo "scripts/test.sh: running the suite with loopback only (network namespace)"
  RUNNER=(isolated)
else
  echo "scripts/test.sh: no network namespace with loopback only (${why:-unshare failed})," \
    "running the suite on the machine's network; the link suites' own guard still fails" \
    "a test that sends outside 127.0.0.0/8" >&2
fi
status=0
for loc in C fr_FR.UTF-8; do
  echo "scripts/test.sh: the suite under LC_ALL=$loc"
  "${RUNNER[@]}" env LC_ALL="$loc" LANG="$loc" "${CTEST[@]}" || status=1
done
if [ "$format_status" -ne 0 ]; then
  echo "scripts/test.sh: the sources do not follow .clang-format (see above)" >&2
  status=1
fi
exit "$status"
