#!/usr/bin/env bash
# The examples' check passes on the documents as they are, and fails, naming the document and
# the line, on a copy of the README whose example shows a digit the program does not print, on
# one whose command fails, and on one that runs the program in a block not marked as an example;
# the paths' check fails on a path of the tree and a link that are not there.
#   tests/docs/check_examples_test.sh <source-dir> <program-dir>
set -u
source=$1
programs=$2
check=$source/tools/check-examples
scratch=$(mktemp -d "${TMPDIR:-/tmp}/sinedd-examples-test-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

# planted NAME: runs the check on the planted copy NAME and gives its message; fails when it passes.
planted() {
  local message
  if message=$("$check" "$programs" "$scratch/$1" 2>&1); then
    fail "the check passed $1: $message"
  fi
  printf '%s\n' "$message"
}

"$check" "$programs" "$source/README.md" >/dev/null || fail "the README itself does not pass"

# A digit of the report shown, changed: the check names the command and shows the difference.
line=$(grep -n '^ 4/7/1990,  97,  81.0,  52.0,  16.5,   0.0,  16.5$' "$source/README.md" | cut -d: -f1)
[ -n "$line" ] || fail "the README shows no report line of 7 April 1990 to plant a wrong digit in"
sed "${line}s/16\.5,   0\.0,  16\.5/16.6,   0.0,  16.5/" "$source/README.md" >"$scratch/wrong-digit.md"
message=$(planted wrong-digit.md)
command=$(grep -n '^\$ cat FARM1990.SIN$' "$source/README.md" | cut -d: -f1)
grep -q "wrong-digit.md:$command: \$ cat FARM1990.SIN does not print what the example shows" <<<"$message" ||
  fail "the message does not name the command: $message"
grep -q '^- 4/7/1990,  97,  81.0,  52.0,  16.6' <<<"$message" || fail "the message does not show the line: $message"

# A command that fails, with nothing shown below it.
printf '```console example\n$ cd examples\n$ ../build/sinedd < /dev/null > screen.txt\n```\n' >"$scratch/failing.md"
message=$(planted failing.md)
grep -q 'failing.md:3: \$ ../build/sinedd < /dev/null > screen.txt ended with status 255' <<<"$message" ||
  fail "a failing command is not named: $message"

# A run in a block that is not an example.
printf 'Run it:\n\n```sh\ncd examples\nprintf "50\\n86\\nSITE1\\n\\n" | ../build/sinedd\n```\n' >"$scratch/unmarked.md"
message=$(planted unmarked.md)
grep -q 'unmarked.md:5: runs a program in a block that is not an example' <<<"$message" ||
  fail "a run outside the examples is not refused: $message"

# "..." stands for any text in a line, and for any lines alone on its line.
printf '```console example\n$ printf "a\\nb\\nc 123 d\\n"\na\n...\nc ... d\n```\n' >"$scratch/ellipsis.md"
"$check" "$programs" "$scratch/ellipsis.md" >/dev/null 2>&1 || fail "the ellipses did not match"
printf '```console example\n$ printf "a\\nb\\n"\na\n```\n' >"$scratch/missing-line.md"
planted missing-line.md >/dev/null

# A path of the tree that is not there, and a link that leads nowhere; a pattern is no path.
printf 'See `tools/needs`, `tests/<layer>/` and [the guide](%s).\nAnd `tools/nowhere`, and [this](nowhere.md).\n' \
  "$source/docs/guide.md" >"$scratch/paths.md"
if message=$("$source/tools/check-doc-paths" "$source" "$scratch/paths.md" 2>&1); then
  fail "a missing path passed: $message"
fi
grep -q 'paths.md:2: `tools/nowhere` is not in the tree' <<<"$message" || fail "the missing path is not named: $message"
grep -q 'paths.md:2: the link to nowhere.md leads nowhere' <<<"$message" || fail "the broken link is not named: $message"
[ "$(grep -c '' <<<"$message")" = 2 ] || fail "more than the two were refused: $message"
echo "the documents' checks hold them and refuse a wrong digit, a failing command, a run they would miss and a missing path"
