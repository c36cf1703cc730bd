#!/usr/bin/env bash
# A test program's own output outlives a program it runs on a display of its
# own. When the runner started an X server script for such a run, wine,
# given no standard handles for it, handed the script this process's own and
# then closed the file that its standard output wrote to: what the test
# printed later went to whatever file took that file's number next, and the
# part ended without a word. It came after a case of the windows fixture, as
# here: the picture label's, then a server on its own display, in a part on
# an X server of its own as the stage runs it.
case_name=output_after_own_display
. "$(dirname "$0")/wine_cases.sh"
cases=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
GTEST_TOTAL_SHARDS=1 GTEST_SHARD_INDEX=0 \
  "$root/tests/support/on_own_xvfb.sh" "$cases" --gtest_filter="Windows.APictureLabelShowsThePicture:Server.BackgroundSpecificationGoesToTheApplicationContext" \
  >"$work/out" 2>&1
grep -q '^\[  PASSED  \] 2 tests' "$work/out" || fail "the test program's output after the run: $(cat "$work/out")"
echo "$case_name: the output went on after the run on a display of its own"
