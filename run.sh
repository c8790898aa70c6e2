#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds, makes the location database and
# starts the program. With arguments it runs the command line instead:
#   ./run.sh lookup 13800138000
set -euo pipefail
cd "$(dirname "$0")"
source scripts/setup.sh
install_missing_packages "${PHONELOC_PACKAGES[@]}" >&2
# The window, the command line and the database; no test or benchmark.
setup_build build program >&2

if [ $# -gt 0 ]; then
  exec build/bin/phoneloc-cli "$@"
fi
if [ -x build/bin/phoneloc ]; then
  if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "No display here: use the command line instead, e.g. ./run.sh lookup 13800138000 (./run.sh --help)." >&2
    exit 1
  fi
  exec build/bin/phoneloc
fi
exec build/bin/phoneloc-cli --help
