#!/usr/bin/env bash
# A program run on an X server of its own gets a wine desktop that no earlier
# run had. A desktop can outlive its X server: a process of a run ended at
# once (as CTest ends a test that runs out of time) that had not reached its
# X server yet starts the desktop's explorer on no display, with no graphics
# driver, and that explorer stays. A later run whose X server took the same
# number, on a desktop named by the number alone, joined that desktop: its
# windows had no driver, and the server found no GL pixel formats.
# Here such a desktop stands, named as an earlier run on the number the next
# X server takes would have named it, and both ways of running a program on
# an X server of its own run beside it: tests/support/on_own_xvfb.sh, with
# the window probe, and the test runner's own display, with the real server.
# The test runs alone: the next X server takes the lowest number free.
set -uo pipefail
probe=$1
server_cases=$2
root=$(cd "$(dirname "$0")/../../.." && pwd)
work=$(mktemp -d)
groups=()
trap 'for g in "${groups[@]}"; do kill -- -"$g" 2>/dev/null; done; rm -rf "$work"' EXIT
fail() { echo "own_xvfb_fresh_desktop: $*" >&2; exit 1; }
[ -n "${QOB_WINE_RELAY:-}" ] || fail "QOB_WINE_RELAY is not set: run by the Windows test stage"

# Runs a command in a process group of its own, ended on exit; its group id in $group.
in_group() {
  local out=$1
  shift
  setsid "$@" >"$out" 2>&1 &
  group=$!
  groups+=("$group")
}
# Waits until the command holds, a minute at most.
within_a_minute() {
  local until=$((SECONDS + 60))
  until "$@"; do
    [ $SECONDS -lt $until ] || return 1
    sleep 0.1
  done
}
# Starts an Xvfb; its number in $number, its process in $server.
start_xvfb() {
  exec 3< <(Xvfb -displayfd 4 -screen 0 1280x1024x24 -nolisten tcp -noreset 4>&1 >/dev/null 2>&1 & echo "pid $!")
  read -r _ server <&3
  read -r number <&3 || fail "Xvfb did not start"
  exec 3<&-
}
stop_xvfb() {
  kill "$server"
  within_a_minute test ! -e "/tmp/.X11-unix/X$number" || fail "the X server of :$number did not end"
}
# Whether process `$1` has ended: gone, or a zombie not waited for yet.
ended() {
  local state
  state=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f1)
  [ -z "$state" ] || [ "$state" = Z ]
}

start_xvfb
next=$number
stop_xvfb
# The desktop an earlier run on :$next left: its explorer on no display,
# there once wine says it made the desktop's window without a driver.
stale=display$next
in_group "$work/stale.log" env -u DISPLAY WINEDEBUG=err+winediag QOB_WINE_DESKTOP=$stale \
  "$root/scripts/wine" explorer.exe "/desktop=$stale,640x480"
within_a_minute grep -q "no driver could be loaded" "$work/stale.log" ||
  fail "premise: the explorer on no display did not make its desktop: $(cat "$work/stale.log")"

# Premise: a program on that desktop, on an X server of its own, finds no driver.
start_xvfb
in_group "$work/premise.log" env DISPLAY=:$number QOB_WINE_DESKTOP=$stale \
  "$root/scripts/wine" "$probe" 10 10 100 50 premise "Z:${work//\//\\}\\premise"
within_a_minute ended "$group" || fail "premise: the probe on the desktop left behind neither ended nor failed"
[ ! -s "$work/premise" ] ||
  fail "premise: the probe on the desktop left behind showed its window (wine may no longer keep such a desktop)"
stop_xvfb

in_group "$work/own.log" "$root/tests/support/on_own_xvfb.sh" "$probe" 10 10 100 50 own "Z:${work//\//\\}\\own"
shown_or_ended() { [ -s "$work/own" ] || ended "$group"; }
within_a_minute shown_or_ended && [ -s "$work/own" ] ||
  fail "the probe through on_own_xvfb.sh showed no window: $(cat "$work/own.log")"
[ -e "/tmp/.X11-unix/X$next" ] || fail "premise: the run through on_own_xvfb.sh did not take :$next"
kill -- -"$group"
within_a_minute test ! -e "/tmp/.X11-unix/X$next" || fail "the X server of on_own_xvfb.sh's run did not end"

"$root/scripts/wine" "$server_cases" --gtest_filter=ExitOperation.InitialCodeEndsQobWithItsStatus >"$work/server.log" 2>&1
grep -q '^\[  PASSED  \] 1 test' "$work/server.log" ||
  fail "the server on the runner's own display: $(cat "$work/server.log")"
echo "own_xvfb_fresh_desktop: beside a desktop left on :$next, on_own_xvfb.sh's probe and the runner's server ran"
