#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test under Wine. Exits non-zero when a test fails.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
build_all
start_wine
# As many tests at once as the machine has cores: they share the one warmed-up wineserver.
ctest --test-dir "$BUILD" -j"$(nproc)" --output-on-failure "$@"
