#!/usr/bin/env bash
# Checks that the C++ lines changed since BASE follow .clang-format; the rest
# of the tree is left as it is. BASE defaults to the fork point from main on
# another branch, or else the commit before the last one (so on main the last
# commit is checked). Uncommitted changes count as changed.
#   scripts/check-format.sh [BASE]        prints the needed changes, fails if any
#   scripts/check-format.sh --fix [BASE]  makes them in the working tree
set -euo pipefail
cd "$(dirname "$0")/.."

fix=0
if [ "${1:-}" = --fix ]; then
  fix=1
  shift
fi
if ! git rev-parse --git-dir >/dev/null 2>&1; then
  echo "check-format: not a git checkout, nothing to compare with" >&2
  exit 0
fi
if ! command -v clang-format >/dev/null; then
  echo "check-format: clang-format is missing (package clang-format)" >&2
  exit 1
fi

base=${1:-}
if [ -z "$base" ]; then
  for main in main origin/main; do
    if git rev-parse -q --verify "$main^{commit}" >/dev/null &&
      [ "$(git rev-parse HEAD)" != "$(git rev-parse "$main")" ]; then
      base=$(git merge-base HEAD "$main")
      break
    fi
  done
  if [ -z "$base" ] && ! base=$(git rev-parse -q --verify 'HEAD~1^{commit}'); then
    echo "check-format: no earlier commit here (a shallow clone?), nothing to compare with" >&2
    exit 0
  fi
fi

# The changed lines of each C++ file, renamed files followed (a moved file
# counts only the lines that changed in the move).
ranges() {
  git diff -U0 -M --no-color --diff-filter=AMR "$base" -- '*.cpp' '*.h' '*.hpp' '*.cc' |
    awk '/^\+\+\+ b\// { file = substr($0, 7); next }
         /^@@/ { split($3, a, ","); start = substr(a[1], 2); n = (a[2] == "") ? 1 : a[2];
                 if (n > 0) lines[file] = lines[file] " --lines=" start ":" (start + n - 1) }
         END { for (f in lines) print f lines[f] }'
}

status=0
while read -r file args; do
  [ -f "$file" ] || continue
  # shellcheck disable=SC2086 # args holds --lines options
  if [ $fix = 1 ]; then
    clang-format -i $args "$file"
  elif ! clang-format $args "$file" | diff -u --label "$file" --label "$file (formatted)" "$file" -; then
    status=1
  fi
done < <(ranges)
if [ $status -ne 0 ]; then
  echo "check-format: the lines above differ from .clang-format; scripts/check-format.sh --fix $base rewrites them" >&2
  exit 1
fi
[ $fix = 1 ] || echo "check-format: the C++ lines changed since ${base:0:12} are formatted" >&2
