#!/usr/bin/env bash
# The twins' check passes on the tree as it is, and fails, naming the place, on copies of it
# where a comment names another twin, a row's comment is gone, a row names a test that does not
# exist, and a new fast path has no row.
#   tests/layout/check_twins_test.sh <source-dir>
set -u
source=$1
check=$source/tools/check-twins
scratch=$(mktemp -d "${TMPDIR:-/tmp}/sinedd-twins-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

"$check" "$source" >/dev/null || fail "the tree itself does not pass"

# A fresh copy of what the check reads.
copy() {
  rm -rf "$scratch/tree" && mkdir -p "$scratch/tree/docs" "$scratch/tree/fuzz"
  cp -r "$source/src" "$source/tests" "$scratch/tree/"
  cp "$source/docs/architecture.md" "$scratch/tree/docs/"
  cp "$source"/fuzz/*_fuzz.cpp "$scratch/tree/fuzz/"
  mkdir -p "$scratch/tree/python" && cp -r "$source/python/src" "$scratch/tree/python/"
  # Nothing but the slip planted may fail: the copy itself passes.
  "$check" "$scratch/tree" >/dev/null || fail "the copy of the tree does not pass"
}
# refused WHAT PATTERN: the check fails on the copy, and its message matches PATTERN.
refused() {
  local message
  if message=$("$check" "$scratch/tree" 2>&1); then
    fail "$1 passed"
  fi
  grep -qE "$2" <<<"$message" || fail "$1: the message does not say where: $message"
}

copy
line=$(grep -n '// twin: readAnyTextField$' "$scratch/tree/src/files/field_reader.cpp" | cut -d: -f1)
[ -n "$line" ] || fail "no comment of readAnyTextField to change"
sed -i "${line}s/readAnyTextField/readTextField/" "$scratch/tree/src/files/field_reader.cpp"
refused "a comment naming another twin" "^src/files/field_reader.cpp:$line: \"// twin: readTextField\" has no row"
refused "a row whose comment changed" "^docs/architecture.md:[0-9]+: the row of .*readUsualField.* names src/files/field_reader.cpp, where no \"// twin: readAnyTextField\" stands"

copy
sed -i '/\/\/ twin: memset$/d' "$scratch/tree/src/core/bytes.hpp"
refused "a row without its comment" "^docs/architecture.md:[0-9]+: the row of blanks .*fillBlanks.* names src/core/bytes.hpp, where no \"// twin: memset\" stands"

copy
sed -i 's/`Bytes.BlanksAsMemsetAtEveryLengthAndAlignment`/`Bytes.BlanksAsMemsetDoes`/' "$scratch/tree/docs/architecture.md"
refused "a test that does not exist" "^docs/architecture.md:[0-9]+: Bytes.BlanksAsMemsetDoes is no test of tests/"

copy
printf '\nnamespace sinedd {\n// twin: the slow way\ninline int fastWay() { return 0; }\n}\n' >>"$scratch/tree/src/core/bytes.hpp"
refused "a fast path without a row" "^src/core/bytes.hpp:[0-9]+: \"// twin: the slow way\" has no row"
echo "the twins' check holds the tree and refuses a wrong comment, a lost comment, a lost test and a new fast path without a row"
