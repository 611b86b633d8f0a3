#!/bin/sh
# The keys screen of the checker, as a player sees it: TandrelCheck.exe runs in an 80-column
# terminal window (tmux), as a double-click runs it; console_keys.exe presses exact keys in
# its console, waiting for what the window shows where a step depends on it; the whole
# window, and what the file holds after, are compared with tests/corpus/keys/NAME.screen
# (TANDREL_CORPUS_UPDATE=1 writes it anew). Arguments: the bin folder, a scratch folder, the
# corpus folder and the case's name, whose line in the corpus folder's cases.txt says how the
# file is set up, how the checker is started and which keys are pressed.
set -u
# A tmux server of this test's own: tests run side by side, in other clones too, and one that
# ends the shared server would take every other's window with it.
keys_server=/tmp/tandrel-keys-$$.tmux
tmux() { command tmux -S "$keys_server" "$@"; }
trap 'tmux kill-server 2>/dev/null; rm -f "$keys_server"' EXIT
bin=$1
scratch=$2
corpus=$3
name=$4
line=$(grep "^$name " "$corpus/cases.txt")
set -- $line
shift
setup=$1
start=$2
shift 2
# A folder of a fixed path length (the scratch folder is /tmp/...), so that the window wraps
# the same in every run and every clone; its random part is written 000000 in what is
# compared.
mkdir -p "$scratch"
base=$(mktemp -d "$scratch/tk-XXXXXX")
token=${base##*/}
folder="$base/plugins"
mkdir -p "$folder"
cp "$bin/TandrelCheck.exe" "$bin/Tandrel.asi" "$folder/"
ini="$folder/Tandrel.ini"
shipped="$bin/Tandrel.ini"
case "$setup" in
  shipped | read-only | held | damaged-record) cp "$shipped" "$ini" ;;
  missing) ;;
  note) sed 's/^pair1=102\r$/pair1=102   ; my sword key\r/' "$shipped" >"$ini" ;;
  cr-only) tr -d '\n' <"$shipped" >"$ini" ;;
  utf16) { printf '\377\376'; iconv -f UTF-8 -t UTF-16LE "$shipped"; } >"$ini" ;;
  missing-key) sed 's/^pair3=104\r$/; no key stores pair 3\r/' "$shipped" >"$ini" ;;
  *) echo "keys_screen: no setup $setup"; exit 2 ;;
esac
[ "$setup" = read-only ] && chmod a-w "$ini"
# What a crash or a program of the player's can leave where the record of a store would be.
[ "$setup" = damaged-record ] && printf 'not a record\r\n' >"$folder/Tandrel.store"
winfolder=$(printf 'Z:%s' "$folder" | tr / '\\')
args=""
[ "$start" = keys ] && args="--keys"
steps=""
for step in "$@"; do
  [ "$step" = hold ] && step="hold=$winfolder\\Tandrel.ini"
  case "$step" in wait=*) step=$(printf '%s' "$step" | tr _ ' ') ;; esac
  steps="$steps '$step'"
done
# The keys go in through console_keys.exe, but for tmux=KEY, which the terminal types (Ctrl+C
# as a terminal sends it): the steps before it are pressed first.
pressed=0
drive() {
  [ -z "$run" ] && return
  eval "wine '$bin/console_keys.exe' '$winfolder\\TandrelCheck.exe' $run" </dev/null || pressed=1
  run=""
}
press() {
  run=""
  for step in "$@"; do
    case "$step" in
      tmux=*) drive; tmux send-keys -t "$session" "${step#tmux=}" ;;
      *) run="$run '$step'" ;;
    esac
  done
  drive
}
actual="$base/actual.txt"
if [ "$start" = redirected ]; then
  (cd "$folder" && wine TandrelCheck.exe --keys Tandrel.ini </dev/null >"$base/out.txt" 2>&1
   echo "exit code $?" >>"$base/out.txt")
  tr -d '\r' <"$base/out.txt" >"$actual"
else
  session=tandrel-keys-$token
  tmux new-session -d -s "$session" -x 80 -y 60 \
    "cd '$folder' && WINEPREFIX='$WINEPREFIX' WINEDEBUG=-all wine TandrelCheck.exe $args; echo closed, exit code \$?; sleep 600"
  # The keys go in once the checker has written its first line: it has asked by then whether
  # the window is its own, before console_keys.exe attaches to it.
  for _ in $(seq 1 600); do
    case "$(tmux capture-pane -t "$session" -p)" in *TandrelCheck* | *Keys*) break ;; esac
    sleep 0.1
  done
  eval "press $steps"
  for _ in $(seq 1 600); do
    case "$(tmux capture-pane -t "$session" -p)" in *"closed, exit code"*) break ;; esac
    sleep 0.1
  done
  # Blank rows below the last line of the window are no text.
  tmux capture-pane -t "$session" -p -S - | grep -v '^wine: ' |
    sed -e :a -e '/^\n*$/{$d;N;ba' -e '}' >"$actual"
  tmux kill-session -t "$session" 2>/dev/null
fi
# What the file holds after: its encoding, the hotkey lines with their line ends, the files
# beside it.
{
  echo "--- Tandrel.ini after:"
  if [ ! -f "$ini" ]; then
    echo "no file"
    text=""
  elif [ "$(head -c 2 "$ini" | od -An -tx1 | tr -d ' ')" = fffe ]; then
    echo "UTF-16 LE with its mark"
    text=$(iconv -f UTF-16 -t UTF-8 "$ini" | tr '\r' '~')
  else
    text=$(tr '\r' '~' <"$ini")
  fi
  printf '%s\n' "$text" | tr '~' '\r' | grep -a -n -E '^(pair[1-4]|load[1-4]) *=' |
    sed -e 's/\r$/ (CR LF)/' -e 's/\r/ (CR) /g'
  [ ! -f "$ini" ] || printf '%s lines\n' "$(printf '%s\n' "$text" | grep -c '')"
  echo "--- beside it:"
  ls "$folder"
} >>"$actual"
chmod u+w "$ini" 2>/dev/null
# Wine's own lines (a prefix made at the first start) are not the checker's.
grep -v '^wine: ' "$actual" | sed -e "s/$token/tk-000000/g" >"$base/compared.txt"
expected="$corpus/$name.screen"
if [ -n "${TANDREL_CORPUS_UPDATE:-}" ]; then
  cp "$base/compared.txt" "$expected"
fi
status=$pressed
[ $pressed = 0 ] || echo "keys_screen: $name: a key could not be pressed, or the window never showed what was waited for"
# The readme says what Num Lock does in the window's own words.
numlock="Numpad 6 is key number 102, with Num Lock on; with Num Lock off the same key is Right arrow (39)"
if [ "$name" = find-a-key ]; then
  for text in "$base/compared.txt" "$bin/Tandrel-readme.txt"; do
    case "$(tr -s ' \r\n' '   ' <"$text")" in
      *"$numlock"*) ;;
      *) echo "keys_screen: ${text##*/} does not say: $numlock"; status=1 ;;
    esac
  done
fi
if ! diff -u "$expected" "$base/compared.txt"; then
  echo "keys_screen: $name: the window or the file is not as $expected says"
  status=1
fi
rm -rf "$base"
exit $status
