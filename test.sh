#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (on Qt's offscreen platform).
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
ctest --test-dir build --output-on-failure -j"$(nproc)" "$@"
