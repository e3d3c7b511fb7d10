#!/usr/bin/env bash
# Installs what is missing, builds, and starts Tessevo.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
exec ./build/tessevo "$@"
