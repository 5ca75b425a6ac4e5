#!/usr/bin/env bash
# The layer check passes on the tree as it is, and fails, naming the file and the line, once an
# include that points up is added to a copy of it.
#   tests/layout/check_layers_test.sh <source-dir>
set -u
source=$1
check=$source/tools/check-layers
scratch=$(mktemp -d "${TMPDIR:-/tmp}/sinedd-layers-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

"$check" "$source/src" >/dev/null || fail "the tree itself does not pass"

cp -r "$source/src" "$scratch/src"
line=$(grep -c '' "$scratch/src/core/text.cpp")
echo '#include "driver/run.hpp"' >> "$scratch/src/core/text.cpp"
if message=$("$check" "$scratch/src" 2>&1); then
  fail "an include from core/ up to driver/ passed"
fi
grep -q "src/core/text.cpp:$((line + 1)): core/ includes driver/" <<<"$message" ||
  fail "the message does not name the include: $message"

rm -rf "$scratch/src" && cp -r "$source/src" "$scratch/src"
mkdir "$scratch/src/extra" && echo '// nothing' > "$scratch/src/extra/x.hpp"
"$check" "$scratch/src" >/dev/null 2>&1 && fail "a folder outside the layer order passed"
echo "the layer check holds the tree and refuses an include that points up"
