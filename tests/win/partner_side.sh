#!/usr/bin/env bash
# One server of the partner test under wine: runs SERVER.EXE with its
# arguments in the wine prefix PREFIX, on a wineserver of that prefix started
# here. The wineserver makes the program's sockets, so they belong to the
# network namespace this script runs in. The wineserver ends with the server;
# the script ends with the server's exit code. The server runs under
# QOB_WINE_RELAY when that is set, and sees no other QOB_ variable, since it
# takes those as its options.
#   partner_side.sh PREFIX SERVER.EXE ARGUMENT...
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
relay=()
[ -z "${QOB_WINE_RELAY:-}" ] || relay=("$QOB_WINE_RELAY")
unset QOB_WINE_RELAY
. "$root/scripts/lib.sh"
prepare_wine "$1" >/dev/null
shift
wineserver=$QOB_WINESERVER
unset QOB_WINESERVER
"$wineserver" -p
"$root/scripts/wine" cmd.exe /c exit 0 >/dev/null 2>&1  # wine's own programs up first
"$root/scripts/wine" "${relay[@]}" "$@"
status=$?
"$wineserver" -k 2>/dev/null
"$wineserver" -w 2>/dev/null
exit $status
