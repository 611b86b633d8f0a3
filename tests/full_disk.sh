#!/bin/sh
# A small file system for the test of a log that opens but takes no line: mounted before the
# test runs, unmounted after. Needs root, as the README's commands run.
#   full_disk.sh mount DIR | unmount DIR
set -eu
dir=$2
case $1 in
mount)
  if mountpoint -q "$dir"; then umount "$dir"; fi
  mkdir -p "$dir"
  mount -t tmpfs -o size=128k tandrel-full-disk "$dir"
  ;;
unmount)
  if mountpoint -q "$dir"; then umount "$dir"; fi
  rmdir "$dir" 2>/dev/null || true
  ;;
esac
