#!/usr/bin/env bash
# Writes the corpus of expected texts anew (tests/corpus/*.expected) from what the built
# checker and plugin say now, and shows what changed, for review before it is committed.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
build_all
start_wine
TANDREL_CORPUS_UPDATE=1 wine "$BUILD/bin/plugin_tests.exe" --gtest_filter=Cases/Corpus.* >/dev/null
# The keys screen's windows (tests/corpus/keys/*.screen), from the checker in a terminal.
TANDREL_CORPUS_UPDATE=1 ctest --test-dir "$BUILD" -R '^keys_screen\.' -j8 >/dev/null || true
git -C "$ROOT" status --short -- tests/corpus
git -C "$ROOT" diff --stat -- tests/corpus
