#!/usr/bin/env bash
# Installs what is missing, builds, and prints the benchmark's figures:
#   bash scripts/bench.sh [--rounds R] [--passes P] [--captures C]
#   bash scripts/bench.sh --soak N     N passes, a capture every 250; usage at each tenth
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
build_all
start_wine
wine "$BUILD/bin/benchmark.exe" "$@" </dev/null | tr -d '\r'
