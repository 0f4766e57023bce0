# Sourced by scripts/demo and scripts/screenshots: starts kelmot-gwemu on loopback in the
# background and sets DISCOVERY_PORT; the emulator is stopped when the script exits.
#   start_emulator WORKDIR GATEWAY_PORT [EXTRA OPTIONS...]
start_emulator() {
    local workdir=$1 gateway_port=$2
    shift 2
    mkdir -p "$workdir"
    local out="$workdir/gwemu.out" err="$workdir/gwemu.err"
    : >"$out"
    build/tools/gwemu/kelmot-gwemu --gateways 3 --discovery-port 0 \
        --config-port "$gateway_port" "$@" >"$out" 2>"$err" &
    EMULATOR_PID=$!
    trap 'kill "$EMULATOR_PID" 2>/dev/null; wait "$EMULATOR_PID" 2>/dev/null || true' EXIT
    for _ in $(seq 100); do
        grep -qx ready "$out" && break
        if ! kill -0 "$EMULATOR_PID" 2>/dev/null; then
            echo "the gateway emulator did not start:" >&2
            cat "$err" >&2
            echo "(is TCP port $gateway_port taken on 127.0.0.11-13? set KELMOT_GATEWAY_PORT)" >&2
            exit 1
        fi
        sleep 0.1
    done
    grep -qx ready "$out" || { echo "the gateway emulator is not ready after 10 s" >&2; exit 1; }
    DISCOVERY_PORT=$(awk '$1 == "listening" && $2 == "discovery" { n = split($3, a, ":"); print a[n]; exit }' "$out")
}
