#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test under Wine. Exits non-zero when a test fails.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
build_all
start_wine
# One test program at a time: first starts of Wine programs in parallel collide.
ctest --test-dir "$BUILD" -j1 --output-on-failure "$@"
