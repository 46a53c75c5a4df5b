#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang, ASan and UBSan (in build-fuzz/) and
# runs each for SECONDS (default 60) from its seed corpus. Fails on the first finding; the
# input that found it is kept in build-fuzz/findings/.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]      e.g. scripts/fuzz.sh 600 fuzz_database
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)

SECONDS_PER_TARGET="${1:-60}"
shift || true
if ! [[ "$SECONDS_PER_TARGET" =~ ^[0-9]+$ ]] || [ "$SECONDS_PER_TARGET" -lt 1 ]; then
  echo "fuzz.sh: SECONDS must be a positive whole number" >&2
  exit 2
fi

bash scripts/setup.sh
# clang, and the fuzzer and sanitizer runtimes it links against.
FUZZ_PACKAGES=(clang libclang-rt-14-dev)
missing=()
for p in "${FUZZ_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

TARGETS=("$@")
if [ ${#TARGETS[@]} -eq 0 ]; then
  for f in tests/fuzz/fuzz_*.cpp; do TARGETS+=("$(basename "$f" .cpp)"); done
fi

BUILD_DIR=build-fuzz
LAUNCHER=()
command -v ccache >/dev/null && LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
CC=clang CXX=clang++ cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLEDRA_FUZZ=ON -DLEDRA_SANITIZE=ON -DLEDRA_BUILD_TESTS=OFF -DLEDRA_BUILD_BENCH=OFF \
  "${LAUNCHER[@]}" >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)" --target "${TARGETS[@]}"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
mkdir -p "$BUILD_DIR/findings"
summary=()
status=0
for t in "${TARGETS[@]}"; do
  seeds="tests/fuzz/corpus/${t#fuzz_}"
  work="$BUILD_DIR/corpus/${t#fuzz_}"  # grows with what the runs find; the seeds stay as they are
  mkdir -p "$seeds" "$work"
  log="$BUILD_DIR/$t.log"
  echo "== $t: ${SECONDS_PER_TARGET}s"
  # From the source folder: the string checks read the reference tables in ./Data/.
  set +e
  "$BUILD_DIR/tests/fuzz/$t" -max_total_time="$SECONDS_PER_TARGET" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$ROOT/$BUILD_DIR/findings/$t-" "$work" "$seeds" >"$log" 2>&1
  rc=$?
  set -e
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  if [ $rc -eq 0 ]; then
    summary+=("$t: ${runs:-?} executions, no finding")
  else
    status=1
    summary+=("$t: FINDING after ${runs:-?} executions (exit $rc), see $log")
    grep -E "ERROR|SUMMARY|runtime error|invariant|Test unit written|deadly signal|timeout" "$log" | head -20 || true
  fi
done
echo "== summary"
printf '%s\n' "${summary[@]}"
exit $status
