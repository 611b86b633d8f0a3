#!/usr/bin/env bash
# Installs what is missing, builds, and runs TandrelCheck.exe on a settings file (the shipped
# settings/Tandrel.ini unless one is given), repairs its moved pair lines, or writes a new one:
#   bash scripts/check.sh [--repair|--new] [FILE]
# Exits as the checker does: 0 when nothing must be fixed, 1 otherwise.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
repair=()
if [ "${1:-}" = "--repair" ] || [ "${1:-}" = "--new" ]; then
  repair=("$1")
  shift
fi
file=${1:-$ROOT/settings/Tandrel.ini}
file=$(cd "$(dirname "$file")" && pwd)/$(basename "$file")
build_all
start_wine
set +e
wine "$BUILD/bin/TandrelCheck.exe" "${repair[@]}" "$(winepath -w "$file" 2>/dev/null)" </dev/null |
  tr -d '\r'
exit "${PIPESTATUS[0]}"
