#!/usr/bin/env bash
# A full-screen window of a program that tests/support/on_own_xvfb.sh runs
# lives on, whatever wine desktop its caller is on. Wine's X driver shares one
# X window id among a desktop's processes (the cursor-clipping window that the
# desktop's explorer makes on its own display), and a full-screen foreground
# window clips the cursor through that id on its own display. The shared
# desktop here has its explorer on another Xvfb, after one other client there,
# so that the id is a window of no client of the full-screen window's display.
# Premise: on that desktop the probe ends on BadWindow. Then on_own_xvfb.sh,
# called from that desktop, runs the same probe, which must stay.
case_name=own_display_desktop
. "$(dirname "$0")/wine_cases.sh"
probe=$1
work=$(mktemp -d)
trap 'end_groups; rm -rf "$work"' EXIT
[ -n "${QOB_WINE_RELAY:-}" ] || fail "QOB_WINE_RELAY is not set: run by the Windows test stage"
export QOB_WINE_DESKTOP=qob_shared_$$

wait_for() { for _ in $(seq 300); do [ -s "$1" ] && return 0; sleep 0.1; done; return 1; }
rects() { windows_path "$work/$1"; }

# The shared desktop's explorer, on an Xvfb where one client came first.
in_group "$work/holder.log" bash -c '
  exec 3< <(Xvfb -displayfd 4 -screen 0 1280x1024x24 -nolisten tcp -noreset 4>&1 >/dev/null 2>&1)
  read -r number <&3
  export DISPLAY=:$number
  xev >/dev/null 2>&1 &
  for _ in $(seq 100); do xwininfo -name "Event Tester" >/dev/null 2>&1 && break; sleep 0.1; done
  exec "$0" "$1" 10 10 100 50 holder "$2"' "$root/scripts/wine" "$probe" "$(rects holder)"
wait_for "$work/holder" || fail "the holder showed no window: $(cat "$work/holder.log")"

in_group "$work/shared.log" bash -c '
  exec 3< <(Xvfb -displayfd 4 -screen 0 1280x1024x24 -nolisten tcp -noreset 4>&1 >/dev/null 2>&1)
  read -r number <&3
  DISPLAY=:$number exec "$0" "$1" 0 0 1280 1024 shared "$2"' "$root/scripts/wine" "$probe" "$(rects shared)"
shared=$group
for _ in $(seq 300); do grep -q BadWindow "$work/shared.log" && break; sleep 0.1; done
grep -q BadWindow "$work/shared.log" ||
  fail "premise: the full-screen probe on the shared desktop lived (wine's X driver may no longer share that window): $(cat "$work/shared.log")"
kill -- -"$shared" 2>/dev/null

in_group "$work/own.log" "$root/tests/support/on_own_xvfb.sh" "$probe" 0 0 1280 1024 own "$(rects own)"
own=$group
wait_for "$work/own" || fail "the probe through on_own_xvfb.sh showed no window: $(cat "$work/own.log")"
sleep 5
kill -0 "$own" 2>/dev/null || fail "the probe through on_own_xvfb.sh ended: $(cat "$work/own.log")"
! grep -q BadWindow "$work/own.log" || fail "X error: $(cat "$work/own.log")"
echo "shared desktop: BadWindow as the premise says; own display's desktop: the full-screen probe lived 5 s"
