#!/usr/bin/env bash
# Fails when a C or C++ file changed since the tree took its one style (the last commit that changed
# .clang-format) is not in that style; uncommitted changes count. FORMAT_BASE names another base;
# without the base in the history every tracked file is checked.
set -euo pipefail
cd "$(dirname "$0")/.."
base=${FORMAT_BASE:-$(git log -1 --format=%H -- .clang-format 2>/dev/null || true)}
if [ -n "$base" ] && git rev-parse -q --verify "$base^{commit}" >/dev/null; then
  mapfile -t files < <(git diff --name-only --diff-filter=d "$base" -- '*.c' '*.cpp' '*.h' | sort -u)
else
  mapfile -t files < <(git ls-files '*.c' '*.cpp' '*.h')
fi
if [ ${#files[@]} -eq 0 ]; then
  echo "format: no C or C++ file changed"
  exit 0
fi
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! clang-format --dry-run --Werror "${files[@]}" 2>"$log"; then
  echo "format: these files are not in the tree's style; run clang-format -i on them:"
  grep -o '^[^:]*:[0-9]*:[0-9]*: error' "$log" | cut -d: -f1 | sort -u
  exit 1
fi
echo "format: ${#files[@]} changed files in style"
