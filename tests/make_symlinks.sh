#!/bin/sh
# Symbolic links for the writer's tests, made afresh before they run: Windows programs under
# Wine cannot make them.
#   linked/Tandrel.ini   -> ../target/Tandrel.ini
#   dangling/Tandrel.ini -> ../target/missing.ini (a target that does not exist)
set -eu
dir=$1
rm -rf "$dir"
mkdir -p "$dir/linked" "$dir/dangling" "$dir/target"
ln -s ../target/Tandrel.ini "$dir/linked/Tandrel.ini"
ln -s ../target/missing.ini "$dir/dangling/Tandrel.ini"
