#!/usr/bin/env bash
# lxi benchmark runs 100 identity queries over VXI-11 and reports a rate.
set -euo pipefail
. "$(dirname "$0")/sim_common.sh"

start_sim "$1" inst0=generic

output="$(timeout 60 lxi benchmark --address "$SIM_ADDRESS" --count 100 --timeout 5 2>&1)"
echo "$output"
rate="$(echo "$output" | sed -n 's/.*Results\{0,1\}: *\([0-9.]*\) *requests\/second.*/\1/p')"
[ -n "$rate" ] || fail "lxi benchmark reported no rate"
awk -v r="$rate" 'BEGIN { exit !(r > 0) }' || fail "lxi benchmark reported rate '$rate'"

# Every query reached the instrument.
log_lines="$(exec 3<>"/dev/tcp/$SIM_ADDRESS/$SIM_CONTROL_PORT" && printf 'log inst0\n' >&3 &&
  timeout 10 sed '/^\.$/q' <&3 | grep -c ' \*IDN?$' || true)"
[ "$log_lines" -ge 100 ] || fail "the log shows $log_lines identity queries, not 100"

echo "ok"
