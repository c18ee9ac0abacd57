# Sourced by the interop scripts: starts kvr_sim on a loopback address of this
# script's own and stops it whatever way the script ends.
#   start_sim <kvr_sim> [args...]   sets SIM_ADDRESS, SIM_PID and SIM_CONTROL_PORT

sim_workdir="$(mktemp -d)"
SIM_PID=""

# The same mapping as unique_loopback_address() of the C++ tests: pid and a
# counter, so no two running test processes share an address.
sim_unique_address() {
  local space=$((254 * 256 * 254))
  local key=$(( ($$ * 8 + ${1:-0}) % space ))
  echo "127.$((1 + key / (256 * 254))).$(((key / 254) % 256)).$((1 + key % 254))"
}

stop_sim() {
  if [ -n "$SIM_PID" ] && kill -0 "$SIM_PID" 2>/dev/null; then
    kill -TERM "$SIM_PID" 2>/dev/null || true
    for _ in $(seq 50); do
      kill -0 "$SIM_PID" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$SIM_PID" 2>/dev/null || true
    wait "$SIM_PID" 2>/dev/null || true
  fi
  SIM_PID=""
  rm -rf "$sim_workdir"
}
trap stop_sim EXIT
trap 'exit 1' INT TERM

start_sim() {
  local sim="$1"
  shift
  SIM_ADDRESS="$(sim_unique_address)"
  "$sim" --address "$SIM_ADDRESS" "$@" >"$sim_workdir/out" 2>"$sim_workdir/err" &
  SIM_PID=$!
  for _ in $(seq 100); do
    if grep -qx ready "$sim_workdir/out"; then
      SIM_CONTROL_PORT="$(sed -n 's/^CONTROL .*:\([0-9]*\)$/\1/p' "$sim_workdir/out")"
      return 0
    fi
    kill -0 "$SIM_PID" 2>/dev/null || break
    sleep 0.1
  done
  echo "kvr_sim did not get ready on $SIM_ADDRESS:" >&2
  cat "$sim_workdir/err" >&2
  return 1
}

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
