# wrapit: MIT License, see LICENSE.
# Helpers shared by the install and package tests (sourced, never run):
# failing and skipping in CTest's terms, and a check of the packet that an
# installed wrapit writes with the configuration fill_config gives it.

# CTest counts a test that ends with this status as skipped (SKIP_RETURN_CODE).
SKIPPED=77

fail() {
  echo "FAIL: $*"
  exit 1
}

skip() {
  echo "SKIP: $*"
  exit "$SKIPPED"
}

# mode_of PATH: the octal mode, as 640.
mode_of() { stat -c %a "$1"; }

# Writes the configuration of an installed wrapit that sends mail: the test's
# node, a sender, a password for the destination and the output directory.
fill_config() {
  local config=$1 out=$2
  cat >"$config" <<EOF
; filled in by the wrapit install tests
AKA 2:280/5@fidonet
NAME Install_Test
PASSWORD 2:280/1 SECRET1
OUTPUT $out
EOF
}

# The input of the runs, in the working directory.
write_report() {
  printf 'Report from the installed wrapit\nAll systems nominal.\n' >"$1"
}

# u16 FILE OFFSET: the little-endian 16-bit word at OFFSET, in decimal.
u16() { od -An -tu2 -j "$2" -N 2 --endian=little "$1" | tr -d ' '; }

# check_packet FILE: the packet that a run with fill_config's configuration,
# -t2:280/1, the input of write_report and -sInstalled writes. Every field
# that the configuration gives is checked, so a run that read some other
# configuration fails.
check_packet() {
  local pkt=$1 field
  [ -f "$pkt" ] || fail "no packet at $pkt"
  local -a fields=(
    "0 5 origin node"
    "2 1 destination node"
    "18 2 packet type"
    "20 280 origin net"
    "22 280 destination net"
    "34 2 origin zone"
    "36 2 destination zone"
    "40 256 capability word copy"
    "44 1 capability word"
    "58 2 message type"
    "60 5 message origin node"
    "62 1 message destination node"
  )
  for field in "${fields[@]}"; do
    set -- $field
    local at=$1 want=$2
    shift 2
    [ "$(u16 "$pkt" "$at")" = "$want" ] || fail "$pkt: $* at byte $at is $(u16 "$pkt" "$at"), not $want"
  done
  local password
  password=$(dd if="$pkt" bs=1 skip=26 count=8 status=none | tr -d '\0')
  [ "$password" = SECRET1 ] || fail "$pkt: the packet password is not the configured one"
  # After the packet header (58 bytes), the message header (14) and the date
  # (20): the addressee, the sender and the subject, each ending in a zero.
  local names
  names=$(tail -c +93 "$pkt" | tr '\0\r' '\n\n' | head -n 3 | paste -sd '|')
  [ "$names" = "SysOp|Install Test|Installed" ] || fail "$pkt: names and subject are '$names'"
  grep -qa $'\x01MSGID: 2:280/5@fidonet [0-9a-f]\{8\}\r' "$pkt" || fail "$pkt: no MSGID from 2:280/5@fidonet"
  grep -qa $'Report from the installed wrapit\rAll systems nominal.\r' "$pkt" || fail "$pkt: the text is not the input's"
  [ "$(tail -c 3 "$pkt" | od -An -tx1 | tr -d ' ')" = 000000 ] || fail "$pkt: does not end with the text's zero and the packet end"
}

# check_with_pktdump PKTDUMP FILE: pktdump reads the packet without a problem
# and shows both addresses.
check_with_pktdump() {
  local pktdump=$1 pkt=$2 shown
  shown=$("$pktdump" "$pkt") || fail "pktdump $pkt: status $?"
  grep -q '2:280/1' <<<"$shown" || fail "pktdump does not show the destination 2:280/1"
  grep -q '2:280/5' <<<"$shown" || fail "pktdump does not show the origin 2:280/5"
  echo "pktdump read the packet: status 0"
}
