#!/usr/bin/env bash
# What a user gets from `make install`, `make uninstall` and `make deb`: the two programs and
# their manual pages in the right places, the documentation directory with the licence, the
# changelog, the README with its guides and the sample weather files, programs that run from
# there, pages that render without warnings, and nothing left behind afterwards.
#   install_test.sh SOURCE_DIR BUILD_DIR {install|deb|manual}
set -euo pipefail
# dpkg runs ldconfig and start-stop-daemon from the system directories, which a user's PATH may
# leave out.
PATH=$PATH:/usr/local/sbin:/usr/sbin:/sbin
source_dir=$1
build_dir=$2
what=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# For another machine (a test tree of make ARCH=...), its programs run under the emulator the
# tree names; the package's, linked against that machine's libraries, with those libraries.
# shellcheck disable=SC2206
emulator=(${SINEDD_EMULATOR:-})
launcher=("${emulator[@]}")
# The Python module and sinedd-grid are built for this machine only.
with_module=yes
[ -z "${SINEDD_ARCH:-}" ] || with_module=

# The example weather file with the default thresholds; the report written out by hand.
runs_the_example() {
  local program=$1 run=$scratch/run
  rm -rf "$run" && mkdir -p "$run"
  printf 'Station 7,45.5,-120.25,350,2000,1,2,3\r\nCalDate,DOY,Tmax,Tmin\r\n1/1/2000,1,50.2,30.1\r\n1/2/2000,2,48,29\r\n' \
    >"$run/SITE1.CSV"
  local status=0
  (cd "$run" && printf '\r\rSITE1\r\r' | "${launcher[@]}" "$program" >"$scratch/screen") || status=$?
  [ "$status" = 0 ] || fail "$program ended with $status"
  printf ' SITE1,  45.5, -120.25,  350,  2000\r\n  CalDate, DOY,    Tx,    Tn,   DDL,   DDu,    DD\r\n 1/1/2000,   1,  50.2,  30.1,  40.2,   0.0,  40.2\r\n 1/2/2000,   2,  48.0,  29.0,  38.5,   0.0,  38.5\r\n' \
    >"$scratch/expected"
  cmp "$scratch/expected" "$run/SITE1.SIN" || fail "the report of $program differs"
}

# Every file under a directory, one per line, sorted.
files_under() {
  (cd "$1" && find . ! -type d | sort)
}

page_renders_cleanly() {
  local warnings
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings=w -l "$1" 2>&1 >/dev/null) ||
    fail "man -l $1 failed: $warnings"
  [ -z "$warnings" ] || fail "man -l $1 warns: $warnings"
}

exit_statuses_listed() {
  local page=$1 section status
  shift
  section=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$source_dir/docs/$page" 2>/dev/null |
    sed -n '/^EXIT STATUS/,/^[A-Z]/p' | sed 's/[‐−]/-/g')
  for status in "$@"; do
    grep -qE "^ {7}${status}( {2,}|\$)" <<<"$section" || fail "no exit status $status in $page"
  done
}

# The season program on the sample weather files, as the manual page's first example runs it
# from the documentation directory; the totals summed by hand.
season_runs_the_examples() {
  local program=$1 examples=$2 run=$scratch/season
  rm -rf "$run" && mkdir -p "$run"
  local status=0
  (cd "$run" && "${launcher[@]}" "$program" -q -o out "$examples" >"$run/summary.csv") || status=$?
  [ "$status" = 0 ] || fail "$program ended with $status"
  printf '%s\n' 'station,season,first,last,days,missing,total,unit,lower,upper,biofix,partial' \
    'FARM1990,1990-01-01,1990-04-01,1990-04-14,14,0,868,,0,1000,1/1,true' \
    'SITE1,2000-01-01,2000-01-01,2000-01-02,2,0,78.6500015258789,,0,1000,1/1,false' >"$scratch/expected-summary"
  cmp "$scratch/expected-summary" "$run/summary.csv" || fail "the summary of $program differs: $(cat "$run/summary.csv")"
  [ -f "$run/out/FARM1990.season.csv" ] && [ -f "$run/out/SITE1.season.svg" ] || fail "no station files from $program"
}

# The guides installed beside the README, in docs/ as in the tree, so that its links hold.
kGuides=(guide.md linux.md season.md methods.md validation.md speed.md season-example.svg)

# The documentation directory: the licence in Debian's machine-readable form, the changelog, the
# README and the guides of this tree.
documentation_holds() {
  local doc=$1
  head -1 "$doc/copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "copyright is not machine-readable"
  grep -qx 'Copyright: 2026 The sinedd authors' "$doc/copyright" || fail "copyright names no holder"
  grep -qx 'License: Expat' "$doc/copyright" || fail "copyright names no licence"
  gzip -dc "$doc/changelog.gz" | head -1 | grep -q '^sinedd (1\.0\.0) ' || fail "changelog.gz is not the changelog"
  cmp "$doc/README.md" "$source_dir/README.md" || fail "the README differs"
  local guide link
  for guide in "${kGuides[@]}"; do
    cmp "$doc/docs/$guide" "$source_dir/docs/$guide" || fail "the installed docs/$guide differs"
  done
  # Every document the README links to is there.
  for link in $(grep -oE '\]\(docs/[^)#]+' "$doc/README.md" | sed 's/^](//' | sort -u); do
    case $link in
    docs/architecture.md) ;;   # for working on the code: the source tree's
    docs/grid.md) [ -z "$with_module" ] || [ -f "$doc/$link" ] || fail "the README links to $link, which is not installed" ;;
    *) [ -f "$doc/$link" ] || fail "the README links to $link, which is not installed" ;;
    esac
  done
}

# What an installation under PREFIX holds, one path a line, sorted as files_under sorts.
installed_files() {
  {
    printf '%s\n' "./$1/bin/sinedd" "./$1/bin/sinedd-season" "./$1/share/man/man1/sinedd.1.gz" \
      "./$1/share/man/man1/sinedd-season.1.gz" "./$1/share/doc/sinedd/copyright" \
      "./$1/share/doc/sinedd/changelog.gz" "./$1/share/doc/sinedd/README.md" \
      "./$1/share/doc/sinedd/examples/FARM1990.CSV" "./$1/share/doc/sinedd/examples/SITE1.CSV" \
      "${kGuides[@]/#/./$1/share/doc/sinedd/docs/}"
    [ -z "$with_module" ] || python_files "$1"
  } | sort
}

# The Python module and sinedd-grid: Debian's own directory of modules under /usr, the local one
# of the interpreter's version under any other prefix.
python_site() {
  if [ "$1" = usr ]; then echo "$1/lib/python3/dist-packages"; else
    echo "$1/lib/$(/usr/bin/python3 -c 'import sys; print("python%d.%d" % sys.version_info[:2])')/dist-packages"
  fi
}
python_files() {
  local site module
  site=$(python_site "$1")
  printf '%s\n' "./$1/bin/sinedd-grid" "./$1/share/man/man1/sinedd-grid.1.gz" \
    "./$1/share/doc/sinedd/docs/grid.md" "./$1/share/doc/sinedd/docs/grid-example.png"
  for module in "$source_dir"/python/sinedd/*.py; do echo "./$site/sinedd/$(basename "$module")"; done
  echo "./$site/sinedd/_core$(/usr/bin/python3 -c 'import sysconfig; print(sysconfig.get_config_var("EXT_SUFFIX"))')"
}

# The installed sinedd-grid finds its module under its own prefix, and the module computes.
grid_runs() {
  local root=$1 prefix=$2
  PYTHONDONTWRITEBYTECODE=1 "$root/$prefix/bin/sinedd-grid" --version | head -1 | grep -qx 'sinedd-grid 1\.0\.0' || fail "sinedd-grid does not run"
  PYTHONPATH="$root/$(python_site "$prefix")" PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 -c \
    'import sinedd; assert float(sinedd.degree_days(30, 10, 15, 28).dd) == 5.818780899047852' ||
    fail "the installed module does not compute"
}

case $what in
manual)
  for page in sinedd.1 sinedd-season.1 sinedd-grid.1; do
    warnings=$(groff -ww -man -Tutf8 -z "$source_dir/docs/$page" 2>&1)
    [ -z "$warnings" ] || fail "groff warns on $page: $warnings"
    page_renders_cleanly "$source_dir/docs/$page"
  done
  # Every exit status a program can end with is a tag of its own in its page's section.
  exit_statuses_listed sinedd.1 '0' '1-254' '255' '129, 131, 143' '141'
  exit_statuses_listed sinedd-season.1 '0' '1' '2' '130, 143, 129' '141'
  exit_statuses_listed sinedd-grid.1 '0' '1' '2' '130, 143, 129'
  ;;
install)
  stage=$scratch/stage
  make -C "$source_dir" --no-print-directory install BUILD="$build_dir" PREFIX=/opt/sd DESTDIR="$stage" >/dev/null
  [ "$(files_under "$stage")" = "$(installed_files opt/sd)" ] || fail "installed: $(files_under "$stage")"
  [ -x "$stage/opt/sd/bin/sinedd" ] && [ -x "$stage/opt/sd/bin/sinedd-season" ] || fail "a program is not executable"
  runs_the_example "$stage/opt/sd/bin/sinedd"
  season_runs_the_examples "$stage/opt/sd/bin/sinedd-season" "$stage/opt/sd/share/doc/sinedd/examples"
  [ -z "$with_module" ] || grid_runs "$stage" opt/sd
  documentation_holds "$stage/opt/sd/share/doc/sinedd"
  pages=(sinedd.1 sinedd-season.1)
  [ -z "$with_module" ] || pages+=(sinedd-grid.1)
  for page in "${pages[@]}"; do
    page_renders_cleanly "$stage/opt/sd/share/man/man1/$page.gz"
    gzip -dc "$stage/opt/sd/share/man/man1/$page.gz" | cmp - "$source_dir/docs/$page" ||
      fail "the installed page is not docs/$page"
  done

  # Something else in the same directories stays.
  touch "$stage/opt/sd/bin/other"
  make -C "$source_dir" --no-print-directory uninstall PREFIX=/opt/sd DESTDIR="$stage" >/dev/null
  [ "$(files_under "$stage")" = "./opt/sd/bin/other" ] || fail "left after uninstall: $(files_under "$stage")"
  ;;
deb)
  make -C "$source_dir" --no-print-directory deb ${SINEDD_ARCH:+ARCH="$SINEDD_ARCH"} BUILD="$scratch/b" >/dev/null
  packages=("$scratch"/b-deb/packages/*.deb)
  [ ${#packages[@]} = 1 ] || fail "packages: ${packages[*]}"
  package=${packages[0]}
  [ "$(dpkg-deb -f "$package" Package)" = sinedd ] || fail "package name"
  # The machine's architecture, and programs of that machine in it.
  architecture=${SINEDD_DEBIAN_ARCH:-$(dpkg --print-architecture)}
  [ "$(dpkg-deb -f "$package" Architecture)" = "$architecture" ] ||
    fail "architecture $(dpkg-deb -f "$package" Architecture), not $architecture"
  case $architecture in
  amd64) machine='Advanced Micro Devices X86-64' ;;
  arm64) machine=AArch64 ;;
  s390x) machine='IBM S/390' ;;
  i386) machine='Intel 80386' ;;
  *) machine= ;;
  esac
  unpacked=$scratch/unpacked
  dpkg-deb -x "$package" "$unpacked"
  for program in sinedd sinedd-season; do
    found=$(LC_ALL=C readelf -h "$unpacked/usr/bin/$program" | sed -n 's/^ *Machine: *//p')
    [ -z "$machine" ] || [ "$found" = "$machine" ] || fail "$program is for $found, not $machine"
  done
  # Its dependencies in that machine's package names, never a cross package's.
  depends=$(dpkg-deb -f "$package" Depends)
  libraries=(libc6 libstdc++6)
  [ -z "$with_module" ] || libraries+=(python3-numpy python3-xarray python3-dask python3-distributed python3-netcdf4)
  for library in "${libraries[@]}"; do
    [[ ", $depends" == *", $library"* ]] || fail "Depends lacks $library: $depends"
  done
  for library in libc6 libstdc++6; do
    [[ ", $depends" == *", $library (>= "* ]] || fail "Depends lacks a version of $library: $depends"
  done
  if grep -qE -- '-cross|:[a-z0-9]+' <<<"$depends"; then fail "Depends names another machine's packages: $depends"; fi
  contents=$(dpkg-deb -c "$package" | awk '$1 !~ /^d/ {print $NF}' | sort)
  [ "$contents" = "$(installed_files usr)" ] || fail "package holds: $contents"

  # Installed into an empty root with its own package database, run from there, removed.
  root=$scratch/root
  mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
  touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
  foreign=()
  [ "$architecture" = "$(dpkg --print-architecture)" ] || foreign=(--force-architecture)
  dpkg --root="$root" --force-depends --force-not-root "${foreign[@]}" -i "$package" >/dev/null 2>&1 ||
    fail "dpkg -i into a scratch root"
  [ -z "${SINEDD_SYSROOT:-}" ] || launcher=("${emulator[@]}" -L "$SINEDD_SYSROOT")
  runs_the_example "$root/usr/bin/sinedd"
  if [ "${emulator[0]:-}" = qemu-i386 ]; then
    # Statically linked, as in the test tree, the season program runs there.
    echo "skipped under emulation: the package's season program, as qemu-i386 hangs the first thread a dynamically linked program starts"
  else
    season_runs_the_examples "$root/usr/bin/sinedd-season" "$root/usr/share/doc/sinedd/examples"
  fi
  [ -z "$with_module" ] || grid_runs "$root" usr
  documentation_holds "$root/usr/share/doc/sinedd"
  page_renders_cleanly "$root/usr/share/man/man1/sinedd.1.gz"
  page_renders_cleanly "$root/usr/share/man/man1/sinedd-season.1.gz"
  dpkg --root="$root" --force-not-root -r sinedd >/dev/null 2>&1 || fail "dpkg -r"
  [ ! -e "$root/usr/bin/sinedd" ] && [ ! -e "$root/usr/bin/sinedd-season" ] || fail "a program stays after dpkg -r"

  # Where apt can tell, the dependencies are ones this machine's package sources satisfy; a
  # sinedd installed already (from this very package, say) is simply reinstalled. For another
  # machine it cannot: this one's sources hold none of that machine's packages.
  if command -v apt-get >/dev/null 2>&1 && [ ${#foreign[@]} = 0 ]; then
    apt-get install --simulate --reinstall "$package" >"$scratch/apt" 2>&1 || fail "apt-get: $(cat "$scratch/apt")"
    grep -q '^Inst sinedd ' "$scratch/apt" || fail "apt-get would not install it: $(cat "$scratch/apt")"
  fi
  ;;
*)
  fail "unknown check: $what"
  ;;
esac
echo "ok: $what"
