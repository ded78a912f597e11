#!/usr/bin/env bash
# Fails when a C++ file of the tree is not formatted as .clang-format says, with the
# clang-format that the set-up installs (14, Debian 12's): another version formats some
# lines otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."
format=clang-format-14
if ! "$format" --version | grep -q 'version 14\.'; then
  echo "check-format: $format is not clang-format 14" >&2
  exit 2
fi
git ls-files -z '*.cpp' '*.h' | xargs -0 "$format" --dry-run --Werror
