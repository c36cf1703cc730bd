#!/usr/bin/env bash
# A run of tests/support/on_own_xvfb.sh killed as CTest kills a test that
# runs out of time (the script and the processes descended from it, at
# once) leaves nothing behind: neither its X server nor any process of its
# wine desktop, which would take over the clipboard that wine bridges to X.
set -uo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
dir=$(mktemp -d /tmp/qob_own_xvfb_killed_XXXXXX)
script='' number='' desktop='' socket=''
fail() { echo "own_xvfb_killed: $*" >&2; exit 1; }
# Waits until the command holds, a minute at most.
within_a_minute() {
  local until=$((SECONDS + 60))
  until "$@"; do
    [ $SECONDS -lt $until ] || return 1
    sleep 0.1
  done
}
descendants() {
  local child
  for child in $(pgrep -P "$1"); do
    echo "$child"
    descendants "$child"
  done
}
# The processes whose environment names the run's desktop.
of_desktop() { grep -lsz "^QOB_WINE_DESKTOP=$desktop\$" /proc/[0-9]*/environ | cut -d/ -f3; }
# The X server listening on the run's display.
x_server() {
  local inode pid
  inode=$(awk -v path="$socket" '$8 == path { print $7 }' /proc/net/unix)
  [ -n "$inode" ] || return 0
  for pid in $(pgrep -x Xvfb); do
    ls -l "/proc/$pid/fd" 2>/dev/null | grep -q "socket:\[$inode\]" && echo "$pid"
  done
}
# Whatever is left is ended, so that later tests do not meet it.
clean_up() {
  [ -z "$script" ] || kill $(descendants "$script") "$script" 2>/dev/null
  [ -z "$desktop" ] || kill $(of_desktop) $(x_server) 2>/dev/null
  rm -rf "$dir"
}
trap clean_up EXIT

# A program with a window that stays: notepad, started by a command shell
# that first names the display.
"$root/tests/support/on_own_xvfb.sh" cmd.exe /c "echo %DISPLAY%>Z:$dir/display& notepad.exe" >/dev/null 2>&1 &
script=$!
within_a_minute test -s "$dir/display" || fail "the run did not name its display"
number=$(tr -d ':\r\n ' <"$dir/display")
desktop=display$number
socket=/tmp/.X11-unix/X$number  # removed as its X server ends
[ -e "$socket" ] || fail "no X server for :$number"
within_a_minute pgrep -f '^notepad.exe' >/dev/null || fail "notepad did not start"
kill -9 $(descendants "$script") "$script" 2>/dev/null
wait "$script" 2>/dev/null
script=''
gone() { [ ! -e "$socket" ] && [ -z "$(of_desktop)" ]; }
within_a_minute gone ||
  fail "left behind: the X server of :$number ($([ -e "$socket" ] && echo runs || echo ended)), processes of $desktop: $(of_desktop | tr '\n' ' ')"
echo "own_xvfb_killed: nothing of :$number left"
