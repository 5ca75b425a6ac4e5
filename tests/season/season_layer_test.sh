#!/usr/bin/env bash
# The season program's folder includes only the arithmetic, its number rule, the host and the
# core: the layer check refuses any other include from it, naming the file and the line.
#   tests/season/season_layer_test.sh <source-dir>
set -u
source=$1
check=$source/tools/check-layers
scratch=$(mktemp -d "${TMPDIR:-/tmp}/sinedd-season-layers-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

for header in files/field_reader.hpp output/report.hpp console/console.hpp driver/run.hpp; do
  rm -rf "$scratch/src" && cp -r "$source/src" "$scratch/src"
  line=$(grep -c '' "$scratch/src/season/chart.cpp")
  echo "#include \"$header\"" >> "$scratch/src/season/chart.cpp"
  if message=$("$check" "$scratch/src" 2>&1); then
    fail "season/ including $header passed"
  fi
  grep -q "src/season/chart.cpp:$((line + 1)): season/ includes $header" <<<"$message" ||
    fail "the message does not name the include: $message"
done

# The host is the one both programs share.
rm -rf "$scratch/src" && cp -r "$source/src" "$scratch/src"
echo '#include "platform/posix_files.hpp"' >> "$scratch/src/season/chart.cpp"
"$check" "$scratch/src" >/dev/null 2>&1 || fail "season/ including platform/ was refused"

# And nothing of sinedd leans on the season program.
rm -rf "$scratch/src" && cp -r "$source/src" "$scratch/src"
echo '#include "season/tally.hpp"' >> "$scratch/src/driver/run.cpp"
"$check" "$scratch/src" >/dev/null 2>&1 && fail "driver/ including season/ passed"
echo "season/ includes only core/, platform/, degreedays/ and files/text_to_number.hpp"
