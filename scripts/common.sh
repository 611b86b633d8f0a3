# Shared by run.sh, test.sh and bench.sh: installs what is missing, builds, and runs Wine in
# the build's private prefixes, each with one persistent wineserver for the whole run.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${TANDREL_BUILD:-$ROOT/build}

export WINEPREFIX=$BUILD/wineprefix
export WINEDEBUG=-all
# Keeps Wine from offering to install its .NET and HTML add-ons.
export WINEDLLOVERRIDES="mscoree,mshtml="

build_all() {
  bash "$ROOT/scripts/setup.sh"
  if [ ! -f "$BUILD/build.ninja" ]; then
    cmake -S "$ROOT" -B "$BUILD" -G Ninja \
      -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/i686-w64-mingw32.cmake" >"$BUILD.configure.log" 2>&1 ||
      { cat "$BUILD.configure.log" >&2; exit 1; }
    rm -f "$BUILD.configure.log"
  fi
  cmake --build "$BUILD" -- -j"$(nproc)" >"$BUILD/build.log" 2>&1 ||
    { cat "$BUILD/build.log" >&2; echo "build failed" >&2; exit 1; }
}

# The tests' Wine prefixes, each with a wineserver of its own (one server for every test would
# make them wait for it in turn): tests/CMakeLists.txt lists them, the first is WINEPREFIX.
wine_prefixes() {
  if [ -f "$BUILD/wine_prefixes.txt" ]; then cat "$BUILD/wine_prefixes.txt"; else echo "$WINEPREFIX"; fi
}

stop_wine() {
  local prefix
  for prefix in $(wine_prefixes); do
    WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1 || true
  done
}

# A wineserver started by a test would hold the test's output open; one started here, with its
# output sent elsewhere, serves every Wine process of the run in its prefix. The prefixes are
# made side by side, the first time only.
start_wine() {
  local prefix
  trap stop_wine EXIT
  for prefix in $(wine_prefixes); do
    (
      export WINEPREFIX=$prefix
      mkdir -p "$WINEPREFIX"
      (wineserver -p </dev/null >/dev/null 2>&1 &)
      if [ ! -f "$WINEPREFIX/.initialised" ]; then
        wineboot --init </dev/null >/dev/null 2>&1
        touch "$WINEPREFIX/.initialised"
      fi
      wine cmd /c exit </dev/null >/dev/null 2>&1
    ) &
  done
  wait
}
