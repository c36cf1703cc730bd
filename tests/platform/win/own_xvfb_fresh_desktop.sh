#!/usr/bin/env bash
# A program run on an X server of its own gets a wine desktop that no earlier
# run had. A desktop can outlive its X server: a process of a run ended at
# once (as CTest ends a test that runs out of time) that had not reached its
# X server yet starts the desktop's explorer on no display, with no graphics
# driver, and that explorer stays. A later run whose X server took the same
# number, on a desktop named by the number alone, joined that desktop: its
# windows had no driver, and the server found no GL pixel formats.
# Here such desktops stand, named as earlier runs on the numbers the next X
# server can take would have named them, and programs run beside them
# through tests/support/on_own_xvfb.sh: the window probe, and a test part
# whose case runs the real server on a display of its own. The test runs
# alone: the next X server takes the lowest number free, and an X server of
# a test before it may still be ending. X servers of other programs on the
# machine may take numbers meanwhile: the probe's run is made again, with
# more desktops left, until it takes a number that has one.
case_name=own_xvfb_fresh_desktop
. "$(dirname "$0")/wine_cases.sh"
probe=$1
server_cases=$2
work=$(mktemp -d)
trap 'end_groups; rm -rf "$work"' EXIT
[ -n "${QOB_WINE_RELAY:-}" ] || fail "QOB_WINE_RELAY is not set: run by the Windows test stage"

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

# Leaves the desktops that earlier runs on the numbers up to `$1` left: each
# one's explorer on no display, there once wine says it made the desktop's
# window without a driver. `$left`: the highest number with one.
left=-1
leave_desktops_to() {
  local n
  for n in $(seq $((left + 1)) "$1"); do
    in_group "$work/stale$n.log" env -u DISPLAY WINEDEBUG=err+winediag QOB_WINE_DESKTOP=display$n \
      "$root/scripts/wine" explorer.exe "/desktop=display$n,640x480"
  done
  for n in $(seq $((left + 1)) "$1"); do
    within_a_minute grep -q "no driver could be loaded" "$work/stale$n.log" ||
      fail "premise: the explorer on no display did not make its desktop: $(cat "$work/stale$n.log")"
  done
  left=$(( $1 > left ? $1 : left ))
}

start_xvfb
next=$number
stop_xvfb
leave_desktops_to "$next"

# Premise: a program on such a desktop, on an X server of its own, finds no driver.
start_xvfb
in_group "$work/premise.log" env DISPLAY=:$number QOB_WINE_DESKTOP=display$next \
  "$root/scripts/wine" "$probe" 10 10 100 50 premise "$(windows_path "$work/premise")"
within_a_minute ended "$group" || fail "premise: the probe on a desktop left behind neither ended nor failed"
[ ! -s "$work/premise" ] ||
  fail "premise: the probe on a desktop left behind showed its window (wine may no longer keep such a desktop)"
stop_xvfb

# The probe, started by a command shell that first names the display; again
# while its run takes a number past the desktops left (other programs' X
# servers take the numbers below meanwhile on a busy machine), with desktops
# left up to that number, for five minutes at most.
shown_or_ended() { [ -s "$work/own" ] || ended "$group"; }
until=$((SECONDS + 300))
for (( ; ; )); do
  rm -f "$work/own" "$work/display"
  in_group "$work/own.log" "$root/tests/support/on_own_xvfb.sh" cmd.exe /c \
    "echo %DISPLAY%>$(windows_path "$work/display")& $(windows_path "$probe") 10 10 100 50 own $(windows_path "$work/own")"
  within_a_minute shown_or_ended && [ -s "$work/own" ] ||
    fail "the probe through on_own_xvfb.sh showed no window: $(cat "$work/own.log")"
  taken=$(tr -d ':\r\n ' <"$work/display")
  kill -- -"$group"
  within_a_minute test ! -e "/tmp/.X11-unix/X$taken" || fail "the X server of on_own_xvfb.sh's run did not end"
  [ "$taken" -le "$left" ] && break
  [ $SECONDS -lt $until ] ||
    fail "premise: for five minutes each run through on_own_xvfb.sh took a number past the desktops left (:$taken)"
  leave_desktops_to "$taken"
done

"$root/tests/support/on_own_xvfb.sh" "$server_cases" --gtest_filter=ExitOperation.InitialCodeEndsQobWithItsStatus \
  >"$work/server.log" 2>&1
grep -q '^\[  PASSED  \] 1 test' "$work/server.log" ||
  fail "the server on a display of its own: $(cat "$work/server.log")"
echo "own_xvfb_fresh_desktop: beside desktops left on :0 to :$left, on_own_xvfb.sh's probe (on :$taken) and a server ran"
