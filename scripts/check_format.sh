#!/usr/bin/env bash
# Checks that every C and C++ file of the project is laid out as .clang-format says, and names those that
# are not: scripts/check_format.sh [--fix] (--fix rewrites them in place instead).
set -euo pipefail
cd "$(dirname "$0")/.."
# The files git tracks; in a copy without git, the same folders' files.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -d '' files < <(git ls-files -z -- '*.cpp' '*.h' '*.c')
else
  mapfile -d '' files < <(find base bench fuzz screens tests ui workspace \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) -print0)
fi
if [ "${1:-}" = --fix ]; then
  clang-format -i "${files[@]}"
else
  clang-format --dry-run --Werror "${files[@]}"
fi
