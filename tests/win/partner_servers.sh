#!/usr/bin/env bash
# The partner test's Windows form: the Linux program partner_servers_test
# (from QOB_NATIVE_TREE, default build) runs its two servers as SERVER.EXE
# under wine, each in its network namespace with a wine prefix and wineserver
# of its own (made once in PREFIXES), and their application as FEED_APP.EXE.
#   partner_servers.sh SERVER.EXE FEED_APP.EXE PREFIXES [GTEST_OPTION...]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
native=${QOB_NATIVE_TREE:-$root/build}
test=$native/tests/link/partner_servers_test
[ -x "$test" ] || { echo "partner_servers: $test is missing: build the Linux tree first" >&2; exit 1; }
. "$root/scripts/lib.sh"
prefixes=$3
for side in a b; do prepare_wine "$prefixes/$side" >/dev/null; done
clean_up() {
  for side in a b; do WINEPREFIX=$prefixes/$side "$QOB_WINESERVER" -k 2>/dev/null || true; done
}
trap clean_up EXIT
QOB_PARTNER_SIDE=$root/tests/win/partner_side.sh QOB_PARTNER_SERVER=$1 QOB_PARTNER_APP=$2 \
  QOB_PARTNER_PREFIXES=$prefixes "$test" "${@:4}"
