#!/usr/bin/env bash
# Builds Ledra and opens its window in a demo working folder.
#
#   scripts/run.sh                     demo: a management-server simulator on 127.0.0.1
#                                      serves generated invoices and credit notes of the
#                                      last months; it stops when the window closes.
#   scripts/run.sh --server HOST:PORT  a real management server: no simulator.
#
# The working folder (default build-run/work, or $LEDRA_WORKDIR) holds Data/ as the window
# reads it: Parametres.ini, ModeleSaisieCompta.au3 and the reference tables.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)

SERVER=""
while [ $# -gt 0 ]; do
  case "$1" in
    --server) SERVER="${2:-}"; shift 2 || { echo "run.sh: --server needs HOST:PORT" >&2; exit 2; } ;;
    --server=*) SERVER="${1#--server=}"; shift ;;
    -h|--help) sed -n '2,10p' "$0"; exit 0 ;;
    *) echo "run.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
if [ -n "$SERVER" ]; then
  HOST="${SERVER%:*}"
  PORT="${SERVER##*:}"
  if [ -z "$HOST" ] || [ "$HOST" = "$SERVER" ] || ! [[ "$PORT" =~ ^[0-9]+$ ]] || [ "$PORT" -gt 65535 ]; then
    echo "run.sh: --server expects HOST:PORT, for instance 192.168.0.10:5000" >&2
    exit 2
  fi
fi

bash scripts/setup.sh

BUILD_DIR=build-run
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DLEDRA_BUILD_TESTS=OFF -DLEDRA_BUILD_BENCH=OFF >/dev/null
TARGETS=(Ledra_project)
if [ -d tools/gestion_server ]; then TARGETS+=(gestion_server); fi
cmake --build "$BUILD_DIR" -j"$(nproc)" --target "${TARGETS[@]}"

WORKDIR="${LEDRA_WORKDIR:-$ROOT/$BUILD_DIR/work}"
mkdir -p "$WORKDIR/Data"
# Fresh demo files each run, except a settings file the user keeps there.
for f in Data/*; do
  [ "$(basename "$f")" = "Parametres.ini" ] && continue
  cp -f "$f" "$WORKDIR/Data/"
done

write_settings() {  # host port
  cat > "$WORKDIR/Data/Parametres.ini" <<INI
; Ledra : ou joindre le serveur de gestion (UDP), ecrit par scripts/run.sh.
[general]
GestionServerIP=$1
GestionServerPort=$2
INI
}

SIM_PID=""
cleanup() {
  if [ -n "$SIM_PID" ]; then
    kill "$SIM_PID" 2>/dev/null || true
    wait "$SIM_PID" 2>/dev/null || true
  fi
}
trap cleanup EXIT

if [ -n "$SERVER" ]; then
  write_settings "$HOST" "$PORT"
elif [ -x "$BUILD_DIR/gestion_server" ]; then
  SIM_OUT="$WORKDIR/gestion_server.out"
  "$ROOT/$BUILD_DIR/gestion_server" --host 127.0.0.1 --port 0 --generate 400 --generate-avoirs 80 --months 4 \
    >"$SIM_OUT" 2>"$WORKDIR/gestion_server.err" &
  SIM_PID=$!
  SIM_PORT=""
  for _ in $(seq 1 100); do
    SIM_PORT=$(sed -n '1s/^PORT \([0-9][0-9]*\)$/\1/p' "$SIM_OUT" 2>/dev/null || true)
    [ -n "$SIM_PORT" ] && break
    if ! kill -0 "$SIM_PID" 2>/dev/null; then break; fi
    sleep 0.1
  done
  if [ -z "$SIM_PORT" ]; then
    echo "run.sh: the management-server simulator did not start:" >&2
    cat "$WORKDIR/gestion_server.err" >&2 || true
    exit 1
  fi
  echo "Management-server simulator listening on 127.0.0.1:$SIM_PORT"
  write_settings 127.0.0.1 "$SIM_PORT"
elif [ ! -f "$WORKDIR/Data/Parametres.ini" ]; then
  cp Data/Parametres.ini "$WORKDIR/Data/"
fi

cd "$WORKDIR"
"$ROOT/$BUILD_DIR/Ledra_project"
