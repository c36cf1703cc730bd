#!/usr/bin/env bash
# A run of tests/support/on_own_xvfb.sh killed as CTest kills a test that
# runs out of time (the script and the processes descended from it, at
# once) leaves nothing behind: neither its X server nor any process of its
# wine desktop, which would take over the clipboard that wine bridges to X.
# Other runs on X servers of their own go on beside it, and once this run's
# server has gone its display's number can be theirs: the run's processes
# are known by their ids and start times, taken while it runs.
case_name=own_xvfb_killed
. "$(dirname "$0")/wine_cases.sh"
dir=$(mktemp -d /tmp/qob_own_xvfb_killed_XXXXXX)
script=''
descendants() {
  local child
  for child in $(pgrep -P "$1"); do
    echo "$child"
    descendants "$child"
  done
}
# A process as its id and start time (ids come round again), while it runs.
identity() { [ -r "/proc/$1/stat" ] && echo "$1:$(sed 's/.*) //' "/proc/$1/stat" | cut -d' ' -f20)"; }
running() { [ "$(identity "${1%%:*}")" = "$1" ]; }
# The processes whose environment names a desktop of display `$1` (named by
# its number and a time): while the run holds that number, only its own.
of_desktop() { grep -lsz "^QOB_WINE_DESKTOP=display${1}_" /proc/[0-9]*/environ | cut -d/ -f3; }
# The X server listening on the socket `$1`.
x_server() {
  local inode pid
  inode=$(awk -v path="$1" '$8 == path { print $7 }' /proc/net/unix)
  [ -n "$inode" ] || return 0
  for pid in $(pgrep -x Xvfb); do
    ls -l "/proc/$pid/fd" 2>/dev/null | grep -q "socket:\[$inode\]" && echo "$pid"
  done
}
clean_up() {
  [ -z "$script" ] || kill $(descendants "$script") "$script" 2>/dev/null
  rm -rf "$dir"
}
trap clean_up EXIT

# A program with a window that stays: notepad, started by a command shell
# that first names the display.
"$root/tests/support/on_own_xvfb.sh" cmd.exe /c "echo %DISPLAY%>Z:$dir/display& notepad.exe" >/dev/null 2>&1 &
script=$!
within_a_minute test -s "$dir/display" || fail "the run did not name its display"
number=$(tr -d ':\r\n ' <"$dir/display")
within_a_minute pgrep -f '^notepad.exe' >/dev/null || fail "notepad did not start"
run=()
for pid in $(x_server "/tmp/.X11-unix/X$number") $(of_desktop "$number"); do run+=("$(identity "$pid")"); done
[ ${#run[@]} -ge 2 ] || fail "no X server or no process of the desktop for :$number"
kill -9 $(descendants "$script") "$script" 2>/dev/null
wait "$script" 2>/dev/null
script=''
left() {
  local p
  for p in "${run[@]}"; do running "$p" && echo "${p%%:*}"; done
}
gone() { [ -z "$(left)" ]; }
if ! within_a_minute gone; then
  left=$(left)
  kill $left 2>/dev/null  # so that later tests do not meet them
  fail "left behind of :$number: $(for p in $left; do printf '%s ' "$(cat /proc/$p/comm 2>/dev/null)($p)"; done)"
fi
echo "own_xvfb_killed: nothing of :$number left (${#run[@]} processes)"
