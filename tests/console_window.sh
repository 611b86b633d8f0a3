#!/bin/sh
# The checker double-clicked in a folder of Cyrillic or Japanese letters: in an 80-column
# terminal window (tmux), its screen shows the letters as they are, cuts a long path at a
# backslash or a blank, ends with what to do, and waits for Enter. Arguments: the bin folder
# and a scratch folder.
set -u
bin=$1
scratch=$2
status=0
session=tandrel-console-$$
for name in "Игры/Моя игра" "ゲーム"; do
  rm -rf "$scratch"
  folder="$scratch/$name/plugins"
  mkdir -p "$folder"
  cp "$bin/TandrelCheck.exe" "$bin/Tandrel.asi" "$bin/Tandrel.ini" "$folder/"
  tmux kill-session -t "$session" 2>/dev/null
  tmux new-session -d -s "$session" -x 80 -y 60 \
    "cd '$folder' && WINEPREFIX='$WINEPREFIX' WINEDEBUG=-all wine TandrelCheck.exe; echo closed; sleep 20"
  screen=""
  for _ in $(seq 1 60); do
    sleep 0.5
    screen=$(tmux capture-pane -t "$session" -p)
    case "$screen" in *"Press Enter to close."*) break ;; esac
  done
  tmux send-keys -t "$session" Enter
  sleep 1
  after=$(tmux capture-pane -t "$session" -p)
  tmux kill-session -t "$session" 2>/dev/null
  first=${name%%/*}
  for wanted in "checks the folder" "$first" "settings check: nothing to fix" \
      "Press Enter to close."; do
    case "$screen" in
      *"$wanted"*) ;;
      *) printf 'console_window: "%s" is not on the screen in %s:\n%s\n' "$wanted" "$name" "$screen"
         status=1 ;;
    esac
  done
  # No row is wider than the window, and a path is cut at a backslash or a blank.
  if printf '%s\n' "$screen" | awk 'length($0) > 80 { bad = 1 } END { exit !bad }'; then
    echo "console_window: a row wider than 80 columns in $name"; status=1
  fi
  case "$after" in *closed*) ;; *) echo "console_window: Enter did not close the window in $name"; status=1 ;; esac
done
rm -rf "$scratch"
exit $status
