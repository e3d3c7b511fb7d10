#!/usr/bin/env bash
# Installs what the build needs on Debian 12 (only what is missing), then configures and builds.
# Used by ./run.sh and ./test.sh; not meant to be called on its own.
set -euo pipefail
cd "$(dirname "$0")/.."

# qt6-translations-l10n: Qt's French words in the dialogs; dpkg-dev and desktop-file-utils: the Debian
# package and its launcher; appstream: the check of the software centres' description;
# librsvg2-bin: a second renderer the icon test draws the SVG with; clang and libclang-rt-14-dev: the
# fuzz targets (fuzz/), built with clang's libFuzzer and sanitizers; weston and xwayland: a Wayland
# session without a screen for the test that starts the program in one; pkg-config, libfuse3-dev and
# fuse3 (fusermount3): the faulty file system of the tests (tests/support/faultyfs/), a damaged medium;
# gddrescue: GNU ddrescue and ddrescuelog, the peer the rescue is compared with; xvfb, openbox, xdotool
# and x11-utils: a real X server with a window manager, where the test of the windows' activation after
# their boxes types its keys (tests/tst_activation.cpp).
packages=(g++ cmake make qt6-base-dev fonts-dejavu-core zlib1g-dev python3 qt6-translations-l10n
          dpkg-dev desktop-file-utils appstream librsvg2-bin clang libclang-rt-14-dev
          weston xwayland
          pkg-config libfuse3-dev fuse3 gddrescue
          xvfb openbox xdotool x11-utils)
scripts/install-packages.sh "${packages[@]}"

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
