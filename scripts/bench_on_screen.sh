#!/usr/bin/env bash
# Runs the on-screen benchmark: the real window on an X server of its own (Xvfb on a free
# display, started and stopped by xvfb-run, listening on no network port) with Qt's xcb
# platform, the simulator on 127.0.0.1. Builds the benchmark first in build-test/.
#
#   scripts/bench_on_screen.sh                     the summary (fresh child processes)
#   scripts/bench_on_screen.sh --child answer 100000   one child's RESULT line (for perf)
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=${LEDRA_BUILD_DIR:-build-test}
if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
  cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$BUILD_DIR" -j"$(nproc)" --target ledra_bench_ledra_on_screen >/dev/null

for tool in xvfb-run Xvfb; do
  if ! command -v "$tool" >/dev/null; then
    echo "bench_on_screen.sh: $tool is missing (scripts/setup.sh installs the xvfb package)" >&2
    exit 2
  fi
done
# A desktop's display is left alone: every window of the run is on the private X server.
unset DISPLAY WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb
exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$BUILD_DIR/bench/ledra_bench_ledra_on_screen" "$@"
