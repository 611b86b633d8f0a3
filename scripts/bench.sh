#!/usr/bin/env bash
# Installs what is missing, builds, and prints the benchmark's figures:
#   bash scripts/bench.sh [PASSES [CAPTURES]]
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
build_all
start_wine
wine "$BUILD/bin/benchmark.exe" "$@" </dev/null | tr -d '\r'
