#!/usr/bin/env bash
# Runs a Windows test program under wine on an X server of its own (wine
# opens its X connection as the program starts, so the program cannot start
# one itself): a fresh 1280x1024 Xvfb per run (QOB_XVFB_DEPTH bits, 24 when
# unset), named in DISPLAY, with QOB_OWN_SERVER set. The program's exit
# status is the script's.
# The program and what it starts run on a wine desktop of that display's own
# (through the exit relay, QOB_WINE_RELAY): wine's X driver shares one X
# window id among all processes of a desktop (its cursor-clipping window,
# made by the desktop's explorer on explorer's display), and under the one
# wineserver of the stage a process on another X server would use that id on
# its own server, an X error (BadWindow) that ends it whenever no window there
# has the same id. The desktop is this run's alone, named by the display's
# number and the time: a desktop can outlive its X server (a process of a
# run ended at once that had not reached it yet starts the desktop's explorer
# on no display, with no graphics driver, and that explorer stays), and a
# later run on the same number that joined it would find no driver.
set -uo pipefail
program=$1
shift
root=$(cd "$(dirname "$0")/../.." && pwd)
# -noreset: a process connecting while the last client leaves finds the
# server there, not resetting (a connection made then is refused).
exec 3< <(Xvfb -displayfd 4 -screen 0 1280x1024x${QOB_XVFB_DEPTH:-24} -nolisten tcp -noreset 4>&1 >/dev/null 2>&1 & echo "pid $!")
read -r _ xvfb <&3
read -r number <&3 || { echo "Xvfb did not start" >&2; exit 1; }
# The X server ends with this script, also when the script is killed: when
# a test runs out of time CTest ends the processes descended from it, and
# the X server, whose starter has ended, is not one of them. A watcher that
# is not one either (its parent ends at once) waits until the pipe that this
# script alone holds open ends, and then ends the X server if it still runs:
# the same process, by its start time (ids come round again soon on a busy
# machine). The program and the desktop on it end with the X server; what
# had not reached it yet (the desktop's explorer among them) would stay on
# no display, so the watcher then ends what still runs on the run's
# desktop, known by its name in the environment. A desktop left on a
# display of its own takes over the clipboard that wine bridges to X: later
# clipboard cases on the stage's display would find none. (A job started in
# the background reads /dev/null as its input: the pipe is passed to it as
# descriptor 8.)
desktop=display${number}_${EPOCHREALTIME//[^0-9]/}
start_of() { sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f20; }
on_desktop() { grep -lsz "^QOB_WINE_DESKTOP=$desktop\$" /proc/[0-9]*/environ | cut -d/ -f3; }
exec 9> >(exec 8<&0 && ( (
  exec </dev/null >/dev/null 2>&1 3<&-
  started=$(start_of "$xvfb")
  cat <&8
  [ -n "$started" ] && [ "$(start_of "$xvfb")" = "$started" ] && kill "$xvfb"
  for _ in $(seq 100); do
    left=$(on_desktop)
    [ -n "$left" ] || break
    kill -9 $left
    sleep 0.05
  done
) & ))
trap 'kill $xvfb 2>/dev/null || true' EXIT
DISPLAY=:$number QOB_OWN_SERVER=1 QOB_WINE_DESKTOP=$desktop "$root/scripts/wine" "$program" "$@" 9>&-
