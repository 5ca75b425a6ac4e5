#!/usr/bin/env bash
# The module's compiled part includes only the arithmetic, its number rule and the core: the
# layer check refuses any other include from python/, naming the file and the line.
#   tests/python/python_layer_test.sh <source-dir>
set -u
source=$1
check=$source/tools/check-layers
scratch=$(mktemp -d "${TMPDIR:-/tmp}/sinedd-python-layers-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

cp -r "$source/src" "$scratch/src"
for header in files/field_reader.hpp season/tally.hpp platform/host.hpp output/report.hpp; do
  rm -rf "$scratch/python" && cp -r "$source/python" "$scratch/python"
  line=$(grep -c '' "$scratch/python/src/grid_kernels.cpp")
  echo "#include \"$header\"" >> "$scratch/python/src/grid_kernels.cpp"
  if message=$("$check" "$scratch/src" "$scratch/python" 2>&1); then
    fail "python/ including $header passed"
  fi
  grep -q "python/src/grid_kernels.cpp:$((line + 1)): python/ includes $header" <<<"$message" ||
    fail "the message does not name the include: $message"
done
rm -rf "$scratch/python" && cp -r "$source/python" "$scratch/python"
"$check" "$scratch/src" "$scratch/python" >/dev/null || fail "the tree itself does not pass"
echo "python/ includes only core/, degreedays/ and files/text_to_number.hpp"
