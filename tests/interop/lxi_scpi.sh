#!/usr/bin/env bash
# lxi scpi (liblxi: libtirpc's clnt_create, so the portmapper lookup and
# VXI-11 exactly as liblxi does them) gets the identity over VXI-11 and raw.
set -euo pipefail
. "$(dirname "$0")/sim_common.sh"

start_sim "$1" inst0=generic --idn "inst0=Corvane Sim,Interop,LXI-1,1.2.3.4"

identity="$(timeout 20 lxi scpi --address "$SIM_ADDRESS" --timeout 5 "*IDN?")"
echo "VXI-11: $identity"
[ "$identity" = "Corvane Sim,Interop,LXI-1,1.2.3.4" ] || fail "lxi scpi over VXI-11 printed '$identity'"

opc="$(timeout 20 lxi scpi --address "$SIM_ADDRESS" --timeout 5 "*OPC?")"
[ "$opc" = "1" ] || fail "lxi scpi *OPC? printed '$opc'"

raw="$(timeout 20 lxi scpi --raw --address "$SIM_ADDRESS" --port 5025 --timeout 5 "*IDN?")"
echo "raw: $raw"
[ "$raw" = "Corvane Sim,Interop,LXI-1,1.2.3.4" ] || fail "lxi scpi over the raw socket printed '$raw'"

echo "ok"
