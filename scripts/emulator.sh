# Sourced by scripts/demo, scripts/screenshots and the Windows tests: starts kelmot-gwemu
# ($EMULATOR, by default the one in build/) on loopback in the background and sets
# DISCOVERY_PORT and GATEWAY_PORT; the emulator's output is WORKDIR/gwemu.out, and it
# stops when the script exits (stop_emulator; a script with an exit trap of its own calls
# it there). The gateways share one TCP port (Kelmot uses one for every gateway); when the
# one asked for is taken, another is tried.
#   start_emulator WORKDIR GATEWAY_PORT [OPTIONS...]    (OPTIONS: --gateways N and others)
stop_emulator() {
    if [ -n "${EMULATOR_PID:-}" ]; then
        kill "$EMULATOR_PID" 2>/dev/null || true
        wait "$EMULATOR_PID" 2>/dev/null || true
    fi
}

start_emulator() {
    local workdir=$1 wanted=$2
    shift 2
    mkdir -p "$workdir"
    local out="$workdir/gwemu.out" err="$workdir/gwemu.err" attempt port
    trap stop_emulator EXIT
    for attempt in 1 2 3 4 5; do
        port=$wanted
        if [ "$attempt" -gt 1 ]; then port=$((20000 + RANDOM % 40000)); fi
        : >"$out"
        "${EMULATOR:-build/tools/gwemu/kelmot-gwemu}" --discovery-port 0 \
            --config-port "$port" "$@" >"$out" 2>"$err" &
        EMULATOR_PID=$!
        for _ in $(seq 100); do
            grep -qx ready "$out" && break
            kill -0 "$EMULATOR_PID" 2>/dev/null || break
            sleep 0.1
        done
        if grep -qx ready "$out"; then
            GATEWAY_PORT=$port
            DISCOVERY_PORT=$(awk '$1 == "listening" && $2 == "discovery" { n = split($3, a, ":"); print a[n]; exit }' "$out")
            return 0
        fi
        kill "$EMULATOR_PID" 2>/dev/null || true
        wait "$EMULATOR_PID" 2>/dev/null || true
        grep -q "in use" "$err" || break
    done
    echo "the gateway emulator did not start:" >&2
    cat "$err" >&2
    exit 1
}
