# What the Windows stage's script cases share. A case sets `case_name` (the
# name its failures start with) and sources this file.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
fail() { echo "$case_name: $*" >&2; exit 1; }
# Waits until the command holds, a minute at most.
within_a_minute() {
  local until=$((SECONDS + 60))
  until "$@"; do
    [ $SECONDS -lt $until ] || return 1
    sleep 0.1
  done
}
# Runs a command in a process group of its own, its output to the file `$1`;
# its group id in $group. end_groups ends every one.
groups=()
in_group() {
  local out=$1
  shift
  setsid "$@" >"$out" 2>&1 &
  group=$!
  groups+=("$group")
}
end_groups() { for g in "${groups[@]}"; do kill -- -"$g" 2>/dev/null; done; }
# The wine path of the file `$1`.
windows_path() { echo "Z:${1//\//\\}"; }
