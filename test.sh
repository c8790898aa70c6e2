#!/usr/bin/env bash
# Sets up the machine like run.sh, builds, and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/setup.sh
setup_build build
ctest --test-dir build --output-on-failure -j"$(nproc)"
