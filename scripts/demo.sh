#!/usr/bin/env bash
# The demo: install what is missing, build, create a demo data directory,
# start the exchange simulator on a free loopback port and Quorvel connected
# to it. Closing Quorvel (or Ctrl+C here) stops the simulator.
# JOBS=N limits the build's parallel jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
bash scripts/install-deps.sh
bash scripts/build.sh

BIN="$ROOT/build/bin"
DATA="${QUORVEL_DATA_DIR:-$ROOT/demo-data}"
if [[ ! -f "$DATA/Switch.db" ]]; then
  "$BIN/quorvel-initdb" "$DATA"
fi

SIM_LOG="$DATA/quorvel-sim.log"
SIM_OUT=$(mktemp)
SIM_ARGS=(--tcp 0 --log "$SIM_LOG")
if "$BIN/quorvel-sim" --help 2>&1 | grep -q -- --busy-hour; then
  SIM_ARGS+=(--busy-hour)
fi
"$BIN/quorvel-sim" "${SIM_ARGS[@]}" >"$SIM_OUT" 2>/dev/null &
SIM_PID=$!
trap 'kill $SIM_PID 2>/dev/null || true; rm -f "$SIM_OUT"' EXIT

PORT=""
for _ in $(seq 1 100); do
  PORT=$(sed -n 's/^listening 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$SIM_OUT" | head -1)
  [[ -n "$PORT" ]] && break
  sleep 0.1
done
if [[ -z "$PORT" ]]; then
  echo "demo: the simulator did not start" >&2
  exit 1
fi
echo "demo: quorvel-sim listens on 127.0.0.1:$PORT (log: $SIM_LOG)"
"$BIN/quorvel-settings" "$DATA" link tcp 127.0.0.1 "$PORT"

export QUORVEL_DATA_DIR="$DATA"
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "demo: no display found; running Quorvel under xvfb-run (nothing will be visible)"
  xvfb-run -a "$BIN/Quorvel"
else
  "$BIN/Quorvel"
fi
