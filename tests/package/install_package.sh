#!/usr/bin/env bash
# Builds the Debian package from a build folder, unpacks it into a scratch root (dpkg -x, no system
# change) and checks what it holds: the files a desktop needs, the computed Qt dependencies, the
# launcher and the software centres' description, and the installed program starting on the offscreen
# platform with its help page found.
#
# Use: install_package.sh <build folder> <scratch folder>
set -euo pipefail
build=$(realpath "$1")
scratch=$2
rm -rf "$scratch"
mkdir -p "$scratch"
scratch=$(realpath "$scratch")

fail() { echo "FAIL: $*" >&2; exit 1; }

# ---- The package ----
(cd "$build" && cpack -G DEB -B "$scratch/cpack" >"$scratch/cpack.log" 2>&1) || { cat "$scratch/cpack.log" >&2; fail "cpack"; }
debs=("$scratch"/cpack/tessevo_*.deb)
[ -f "${debs[0]}" ] || fail "no tessevo_*.deb in $scratch/cpack"
deb=${debs[0]}
echo "package: $(basename "$deb")"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = tessevo ] || fail "Package is $(field Package)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
description=$(field Description)
[ "$(printf '%s\n' "$description" | wc -l)" -ge 3 ] || fail "Description has no long part: $description"
depends=$(field Depends)
echo "Depends: $depends"
for library in libqt6core6 libqt6gui6 libqt6widgets6; do
  grep -Eq "(^|, )$library( |,|$)" <<<"$depends" || fail "Depends lacks $library"
done

# ---- What it installs ----
root="$scratch/root"
dpkg-deb -x "$deb" "$root"
id=org.example.tessevo
files=(usr/bin/tessevo usr/share/doc/tessevo/tessevo.html usr/share/doc/tessevo/copyright
       usr/share/applications/tessevo.desktop usr/share/metainfo/$id.metainfo.xml
       usr/share/icons/hicolor/scalable/apps/tessevo.svg usr/share/man/man1/tessevo.1.gz)
for size in 16 24 32 48 64 128 256; do
  files+=("usr/share/icons/hicolor/${size}x${size}/apps/tessevo.png")
done
for file in "${files[@]}"; do
  [ -f "$root/$file" ] || fail "the package lacks /$file"
done
[ -x "$root/usr/bin/tessevo" ] || fail "/usr/bin/tessevo is not executable"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$root/usr/share/applications/tessevo.desktop" || fail "desktop-file-validate"
fi
# The description with its launcher and icons beside it, as a software centre's indexer finds them.
if command -v appstreamcli >/dev/null; then
  appstreamcli validate-tree --no-net "$root" || fail "appstreamcli validate-tree"
fi

# ---- The installed program ----
# It reads no command line, so it is started as a person would and left running a moment; start-up
# says where it found its help page when asked to through Qt's logging rules.
status=0
QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES="tessevo.startup.debug=true" \
  timeout 3 "$root/usr/bin/tessevo" >"$scratch/run.log" 2>&1 || status=$?
cat "$scratch/run.log"
[ "$status" -eq 124 ] || fail "the installed program ended by itself (status $status) instead of waiting in its window"
expected="help page: \"$root/usr/share/doc/tessevo/tessevo.html\""
grep -qF "$expected" "$scratch/run.log" || fail "the installed program did not find its help page ($expected)"
echo "ok: the installed program starts and finds its help page"
