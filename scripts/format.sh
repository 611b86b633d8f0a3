#!/usr/bin/env bash
# Checks that every C++ source is formatted with the project's .clang-format, or formats them:
#   bash scripts/format.sh          check only; exits 1 and names the files that differ
#   bash scripts/format.sh --fix    format them in place
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"
# Only the formatter: the check needs nothing of the build's toolchain.
if ! command -v clang-format >/dev/null 2>&1; then
  echo "format: installing clang-format" >&2
  DEBIAN_FRONTEND=noninteractive apt-get update -q >/dev/null
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends clang-format >/dev/null
fi
# Tracked files and new ones not ignored.
mapfile -t files < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h')
if [ "${1:-}" = "--fix" ]; then
  clang-format -i --style=file "${files[@]}"
  exit 0
fi
report=$(mktemp)
trap 'rm -f "$report"' EXIT
if ! clang-format --dry-run --Werror --style=file "${files[@]}" 2>"$report"; then
  grep -E '^[^ ].*: error:' "$report" | sed 's/:[0-9]*:[0-9]*: error:.*//' | sort -u |
    sed 's/^/format: not formatted: /' >&2
  echo "format: run 'bash scripts/format.sh --fix'" >&2
  exit 1
fi
echo "format: every source follows .clang-format"
