#!/usr/bin/env bash
# Checks that every C++ source of the tree follows .clang-format, with clang-format 14 (another
# version lays some lines out otherwise). Lists the files that do not and exits non-zero.
#
#   scripts/check_format.sh         check only
#   scripts/check_format.sh --fix   rewrite the files that do not follow it
set -euo pipefail
cd "$(dirname "$0")/.."

FIX=0
case "${1:-}" in
  "") ;;
  --fix) FIX=1 ;;
  -h|--help) sed -n '2,6p' "$0"; exit 0 ;;
  *) echo "check_format.sh: unknown option $1" >&2; exit 2 ;;
esac

CLANG_FORMAT=""
for candidate in clang-format-14 clang-format; do
  if command -v "$candidate" >/dev/null && "$candidate" --version | grep -q 'version 14\.'; then
    CLANG_FORMAT=$candidate
    break
  fi
done
if [ -z "$CLANG_FORMAT" ]; then
  echo "check_format.sh: clang-format 14 is missing (scripts/setup.sh installs it)" >&2
  exit 2
fi

# The fuzzers' seed corpora are data, not sources.
mapfile -d '' FILES < <(find core common platform app tools tests bench -path tests/fuzz/corpus -prune -o \
  -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)

if [ "$FIX" = 1 ]; then
  "$CLANG_FORMAT" -i --style=file "${FILES[@]}"
  echo "check_format.sh: ${#FILES[@]} files formatted"
  exit 0
fi

# One process for the whole tree; each file out of style shows in its messages.
report=$("$CLANG_FORMAT" --dry-run --Werror --style=file "${FILES[@]}" 2>&1 || true)
mapfile -t BAD < <(printf '%s\n' "$report" | sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: .*/\1/p' | sort -u)
if [ ${#BAD[@]} -gt 0 ]; then
  printf '%s\n' "${BAD[@]}" >&2
  echo "check_format.sh: ${#BAD[@]} of ${#FILES[@]} files do not follow .clang-format;" \
    "scripts/check_format.sh --fix rewrites them" >&2
  exit 1
fi
if [ -n "$report" ]; then
  printf '%s\n' "$report" >&2
  exit 1
fi
echo "check_format.sh: ${#FILES[@]} files follow .clang-format"
