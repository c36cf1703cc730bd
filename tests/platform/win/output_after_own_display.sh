#!/usr/bin/env bash
# A test program's own output outlives a program it runs on an X server of
# its own (the runner's own display). Given no standard handles, wine handed
# the runner's X server script this process's own and then closed the file
# that its standard output wrote to: what the test printed later went to
# whatever file took that file's number next, and the part ended without a
# word. It came after a case of the windows fixture, as here: the picture
# label's, then a server on its own display.
case_name=output_after_own_display
. "$(dirname "$0")/wine_cases.sh"
cases=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
GTEST_TOTAL_SHARDS=1 GTEST_SHARD_INDEX=0 \
  "$root/scripts/wine" "$cases" --gtest_filter="Windows.APictureLabelShowsThePicture:Server.BackgroundSpecificationGoesToTheApplicationContext" \
  >"$work/out" 2>&1
grep -q '^\[  PASSED  \] 2 tests' "$work/out" || fail "the test program's output after the run: $(cat "$work/out")"
echo "$case_name: the output went on after the run on a display of its own"
