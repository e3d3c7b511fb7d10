#!/usr/bin/env bash
# Packages one build twice and checks that the two .deb files are the same bytes. Between the runs,
# what must not reach the package changes: the time (the second run starts later), the time stamps of
# the built files, the time zone and the folder cpack works in. A third run under another umask gives
# the same members (the modes of the ar archive's own headers follow the umask of the cpack run, as
# they do with dpkg-deb; Debian's builders set 022). On a difference it lists the members of both
# packages, which shows which ones differ.
#
# Use: reproducible_package.sh <build folder> <scratch folder>
set -euo pipefail
build=$(realpath "$1")
scratch=$2
rm -rf "$scratch"
mkdir -p "$scratch"
scratch=$(realpath "$scratch")

fail() { echo "FAIL: $*" >&2; exit 1; }

# SOURCE_DATE_EPOCH is left to the package's own rule: the build's release date.
unset SOURCE_DATE_EPOCH
package() {   # <folder>: one cpack run, printing the path of the .deb it made
  (cd "$build" && cpack -G DEB -B "$1" >"$1.log" 2>&1) || { cat "$1.log" >&2; fail "cpack into $1"; }
  local debs=("$1"/tessevo_*.deb)
  [ -f "${debs[0]}" ] || fail "no tessevo_*.deb in $1"
  echo "${debs[0]}"
}

first=$(umask 022 && TZ=UTC package "$scratch/first")
sleep 1
# Only files the build makes last, which nothing else is made from: touching one that is (the changelog
# before its .gz) would make the next cpack build it again, beside another test packaging at the time.
find "$build/dist/hicolor" -type f -exec touch {} +
touch "$build/tessevo" "$build"/dist/*.gz "$build"/dist/*.metainfo.xml
second=$(umask 022 && TZ=Pacific/Kiritimati package "$scratch/second-run")
third=$(umask 077 && package "$scratch/third")

listing() { dpkg-deb -c "$1" >"$1.list"; echo "$1.list"; }
if ! cmp "$first" "$second"; then
  diff "$(listing "$first")" "$(listing "$second")" >&2 || true
  fail "two packagings of the same build differ"
fi
echo "ok: $(basename "$first") is the same bytes from both runs ($(stat -c %s "$first") bytes)"
[ "$(ar t "$first")" = "$(ar t "$third")" ] || fail "the umask changed the package's members: $(ar t "$third")"
for member in $(ar t "$first"); do
  if ! cmp <(ar p "$first" "$member") <(ar p "$third" "$member"); then
    diff "$(listing "$first")" "$(listing "$third")" >&2 || true
    fail "under umask 077 the package's $member differs"
  fi
done
echo "ok: under umask 077 the members are the same bytes"
# Every member carries the release date, not the time of the packaging.
dpkg-deb -c "$first" | awk '{ print $4 }' | sort -u >"$scratch/dates"
[ "$(wc -l <"$scratch/dates")" -eq 1 ] || fail "the members carry several dates: $(tr '\n' ' ' <"$scratch/dates")"
echo "ok: every member is dated $(cat "$scratch/dates")"
