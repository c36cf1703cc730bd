#!/usr/bin/env bash
# A server that a case runs on a display of its own shows no window on the
# stage's shared display. Under wine the server opens the display of the
# test's own Unix environment, whatever DISPLAY its environment block names:
# a case's "own display" was the shared one, where the server's windows (a
# graphics window as large as the screen) lay over other programs' windows,
# and another program's picture label read black under one. The runner now
# refuses such a run in a part on the shared display, and a part on an X
# server of its own (tests/support/on_own_xvfb.sh) has the server there.
case_name=own_display_apart
. "$(dirname "$0")/wine_cases.sh"
cases=$1
work=$(mktemp -d)
trap 'end_groups; rm -rf "$work"' EXIT
[ -n "${QOB_WINE_RELAY:-}" ] || fail "QOB_WINE_RELAY is not set: run by the Windows test stage"
filter=Server.AStringButtonWithAWidthShowsItsText  # its server shows a window, then ends

# The servers that this case's runs start inherit this mark in their Unix
# environment (as wine starts a program with its starter's).
export QOB_APART_MARK=${case_name}_$$_${EPOCHREALTIME//[^0-9]/}
# Whether a window of one of those servers shows on this display (the shared
# one): wine names a window's process in _NET_WM_PID.
shows_a_window() {
  local window pid
  for window in $(xwininfo -root -tree 2>/dev/null | sed -n 's/^ *\(0x[0-9a-f]*\) .*("qob\.exe" "qob\.exe").*/\1/p'); do
    pid=$(xprop -id "$window" _NET_WM_PID 2>/dev/null | sed -n 's/.* = //p')
    [ -n "$pid" ] && grep -qsz "^QOB_APART_MARK=$QOB_APART_MARK\$" "/proc/$pid/environ" && return 0
  done
  return 1
}
# Runs the case through the command `$@` in a group of its own, its output in
# `$log`, watching the shared display until it ends; its exit status.
watched() {
  local log=$1
  shift
  in_group "$log" "$@"
  local run=$group
  while kill -0 "$run" 2>/dev/null; do
    shows_a_window && fail "the server's window showed on the shared display $DISPLAY: $(cat "$log")"
    sleep 0.05
  done
  wait "$run"
}

watched "$work/shared.log" "$root/scripts/wine" "$cases" --gtest_filter="$filter" &&
  fail "a part on the shared display ran its server on a display of its own: $(cat "$work/shared.log")"
grep -q "not on an X server of its own" "$work/shared.log" ||
  fail "the case on the shared display: $(cat "$work/shared.log")"
watched "$work/own.log" "$root/tests/support/on_own_xvfb.sh" "$cases" --gtest_filter="$filter" ||
  fail "the case on an X server of its own: $(cat "$work/own.log")"
grep -q '^\[  PASSED  \] 1 test' "$work/own.log" || fail "the case on an X server of its own: $(cat "$work/own.log")"
echo "$case_name: refused on the shared display; on an X server of its own, no window on the shared one"
