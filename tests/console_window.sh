#!/bin/sh
# The checker double-clicked in a folder of Cyrillic or Japanese letters: in an 80-column
# terminal window (tmux), its screen shows the letters as they are, cuts a long path at a
# backslash or a blank, ends with what to do, and waits for Enter. Arguments: the bin folder
# and a scratch folder.
#
# It waits for what it reads, not for a time: the screen until the checker asks for Enter, and
# after Enter until the window's command goes on. The limits only end a run that hangs. Last,
# the checker run from a command prompt shows a mistake in the player's letters.
set -u
bin=$1
scratch=$2
status=0
# A tmux server of this run's own, its socket gone with the run (a socket's path is short,
# so it stays in /tmp): another run's sessions are none of its business.
server=/tmp/tandrel-console-$$.tmux
session=checker
trap 'tmux -S "$server" kill-server 2>/dev/null; rm -f "$server"' EXIT

# Waits until the screen holds the text, up to tenths of a second (a minute unless given);
# prints the screen.
screen_with() {
  for _ in $(seq 1 "${2:-600}"); do
    screen=$(tmux -S "$server" capture-pane -t "$session" -p)
    case "$screen" in *"$1"*) break ;; esac
    sleep 0.1
  done
  printf '%s\n' "$screen"
}

# Presses Enter until the window's command goes on (a minute at most); prints the screen. The
# question stands on the screen a moment before the checker reads: on a busy machine an Enter
# pressed in that moment was seen lost, and the window then waits, as it should, for the next.
enter_until_closed() {
  for _ in $(seq 1 12); do
    tmux -S "$server" send-keys -t "$session" Enter
    screen=$(screen_with closed 50)
    case "$screen" in *closed*) break ;; esac
  done
  printf '%s\n' "$screen"
}

# The long names make the checker cut its lines; a name with no blank, longer than a row, is
# cut at the window's edge itself, so a line one column too wide fills a row.
for name in "Игры/Моя игра/Моды и их копии, от а до я, в одной папке с длинным именем" \
    "ゲーム/長いフォルダー名 の テスト" \
    "Games/TandrelModsInOneFolderWhoseNameHasNoBlankAndIsLongerThanAWholeRowOfTheCheckersWindowByFar"; do
  rm -rf "$scratch"
  folder="$scratch/$name/plugins"
  mkdir -p "$folder"
  cp "$bin/TandrelCheck.exe" "$bin/Tandrel.asi" "$bin/Tandrel.ini" "$folder/"
  tmux -S "$server" kill-session -t "$session" 2>/dev/null
  tmux -S "$server" new-session -d -s "$session" -x 80 -y 60 \
    "cd '$folder' && WINEPREFIX='$WINEPREFIX' WINEDEBUG=-all wine TandrelCheck.exe; echo closed; sleep 600"
  screen=$(screen_with "Enter to close.")
  after=$(enter_until_closed)
  tmux -S "$server" kill-session -t "$session" 2>/dev/null
  first=${name%%/*}
  for wanted in "checks the folder" "$first" "settings check: nothing to fix" \
      "Press K and Enter to change a hotkey by pressing it, Enter to close."; do
    case "$screen" in
      *"$wanted"*) ;;
      *) printf 'console_window: "%s" is not on the screen in %s:\n%s\n' "$wanted" "$name" "$screen"
         status=1 ;;
    esac
  done
  # The checker cuts its lines one column short of the window (a full row would leave an empty
  # one behind it), and the console breaks a longer line at the window's edge by itself: a row
  # that fills all 80 columns is a line the checker printed too wide. Columns are counted as the
  # terminal shows them, two for a wide letter.
  widest=$(printf '%s\n' "$screen" | LC_ALL=C.UTF-8 wc -L)
  if [ "$widest" -ge 80 ]; then
    printf 'console_window: a line wider than the window in %s (a row of %s columns):\n%s\n' \
      "$name" "$widest" "$screen"
    status=1
  fi
  case "$after" in *closed*) ;; *) echo "console_window: Enter did not close the window in $name"; status=1 ;; esac
done

# From a command prompt of code page 437: a mistake in the command line is shown in the letters
# the player typed. (That the prompt keeps its code page afterwards Wine cannot show: its chcp
# says 437 either way.)
rm -rf "$scratch"
mkdir -p "$scratch"
cp "$bin/TandrelCheck.exe" "$scratch/"
tmux -S "$server" new-session -d -s "$session" -x 100 -y 30 \
  "cd '$scratch' && WINEPREFIX='$WINEPREFIX' WINEDEBUG=-all wine cmd /c 'chcp 437 & TandrelCheck.exe --Ключ'; echo closed; sleep 600"
screen=$(screen_with closed)
tmux -S "$server" kill-session -t "$session" 2>/dev/null
for wanted in "TandrelCheck: no option --Ключ" "Exit code 0: nothing to fix"; do
  case "$screen" in
    *"$wanted"*) ;;
    *) printf 'console_window: "%s" is not on the prompt'"'"'s screen:\n%s\n' "$wanted" "$screen"
       status=1 ;;
  esac
done
rm -rf "$scratch"
exit $status
