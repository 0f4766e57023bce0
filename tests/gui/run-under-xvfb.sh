#!/usr/bin/env bash
# Runs a window program on a virtual display of its own (1280x1024, 24 bits, or the
# KELMOT_XVFB_SCREEN given, such as 2560x2048x24), or on the current display when
# KELMOT_USE_DISPLAY=1.
set -euo pipefail
export NO_AT_BRIDGE=1
if [ "${KELMOT_USE_DISPLAY:-0}" = "1" ] && [ -n "${DISPLAY:-}" ]; then
    exec "$@"
fi
if ! command -v xvfb-run >/dev/null; then
    echo "run-under-xvfb: xvfb-run is missing; install xvfb and xauth (scripts/deps)" >&2
    exit 1
fi
exec xvfb-run -a -s "-screen 0 ${KELMOT_XVFB_SCREEN:-1280x1024x24}" "$@"
