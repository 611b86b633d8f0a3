#!/usr/bin/env bash
# Installs what is missing, builds, and runs the real Tandrel.asi in the stand-in host on a
# scenario (scenarios/default.txt unless one is given), printing a timeline of the game.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
scenario=${1:-$ROOT/scenarios/default.txt}
if [ ! -f "$scenario" ]; then
  echo "run: no scenario file $scenario" >&2
  exit 2
fi
scenario=$(cd "$(dirname "$scenario")" && pwd)/$(basename "$scenario")
build_all
start_wine

# A game folder as a player would have it: the engine beside the game, the plugin and its
# settings file (a fresh copy of the shipped one) in the plugin folder.
game=$BUILD/demo
rm -rf "$game"
mkdir -p "$game/plugins"
cp "$BUILD/bin/host.exe" "$BUILD/bin/engines/complete/ScriptDragon.dll" "$BUILD/bin/file_holder.exe" \
  "$game/"
cp "$BUILD/bin/Tandrel.asi" "$ROOT/settings/Tandrel.ini" "$game/plugins/"

TANDREL_SCENARIO=$(winepath -w "$scenario" 2>/dev/null) \
TANDREL_TRACE=$(winepath -w "$game/trace.txt" 2>/dev/null) \
TANDREL_TIMELINE=1 \
  wine "$game/host.exe" "$(winepath -w "$game/plugins/Tandrel.asi" 2>/dev/null)" </dev/null |
  grep --line-buffered -v '^debugger: load ' | tr -d '\r'
status=${PIPESTATUS[0]}
echo
echo "Full engine trace: $game/trace.txt; settings file after the run: $game/plugins/Tandrel.ini;"
echo "the plugin's log: $game/plugins/Tandrel.log"
exit "$status"
