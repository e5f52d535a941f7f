#!/usr/bin/env bash
# Formats every C++ file of the tree in the layout of .clang-format:
#   tools/format.sh           rewrites the files that are not formatted
#   tools/format.sh --check   changes nothing; lists the files that are not formatted and exits 1
#                             when there are any
# Layouts differ between clang-format versions, so the one Debian 12 ships is used
# (clang-format-14, from the clang-format package); CLANG_FORMAT names another.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"

mode=format
case "${1:-}" in
  "") ;;
  --check) mode=check ;;
  *)
    echo "usage: tools/format.sh [--check]" >&2
    exit 2
    ;;
esac

CLANG_FORMAT=${CLANG_FORMAT:-$(command -v clang-format-14 || command -v clang-format || true)}
if [ -z "$CLANG_FORMAT" ]; then
  echo "tools/format.sh: clang-format is not installed (apt-get install clang-format)" >&2
  exit 2
fi

# The tracked C++ files, so that build folders and files of other tools are never touched.
mapfile -d '' files < <(git ls-files -z -- '*.cpp' '*.h')

# A second pass settles the few layouts that clang-format only reaches in two steps (trailing
# comments inside braced lists), so that a formatted tree passes --check.
if [ "$mode" = format ]; then
  for pass in 1 2; do
    printf '%s\0' "${files[@]}" | xargs -0 -n 32 -P "$(nproc)" "$CLANG_FORMAT" -i --style=file
  done
  exit 0
fi

unformatted=0
for file in "${files[@]}"; do
  if ! "$CLANG_FORMAT" --style=file "$file" | cmp -s "$file" -; then
    echo "not formatted: $file"
    unformatted=$((unformatted + 1))
  fi
done
echo "format: ${#files[@]} files, $unformatted not formatted"
[ "$unformatted" -eq 0 ]
