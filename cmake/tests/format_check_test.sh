#!/usr/bin/env bash
# scripts/format-check on a small repository of its own: a change out of the
# house style fails, committed or not, tracked or new; lines no change
# touched are not judged; a change in the style passes.
#   format_check_test.sh SOURCE_ROOT
set -uo pipefail
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# fresh_repo: a repository whose base commit holds one file in the style and
# one old line that is not.
fresh_repo() {
  rm -rf "$work/repo"
  mkdir -p "$work/repo/scripts"
  cd "$work/repo" || exit 1
  git init -q .
  git config user.email t@example.invalid
  git config user.name test
  cp "$src/.clang-format" .
  cp "$src/scripts/format-check" scripts/
  printf 'int f(int a)\n{\n    int b = a + 1;\n    return b;\n}\nint  old_line;\n' >a.cpp
  git add -A
  git commit -q -m base
  git rev-parse HEAD >.git-blame-ignore-revs
  git add -A
  git commit -q -m "ignore list"
}

# case NAME EXPECTED_EXIT SETUP...: SETUP changes the fresh repository.
check() {
  local name=$1 expected=$2 rc
  shift 2
  fresh_repo
  eval "$*"
  scripts/format-check >"$work/out" 2>&1
  rc=$?
  if [[ $rc != "$expected" ]]; then
    echo "FAILED: $name: exit $rc, expected $expected"
    cat "$work/out"
    failed=1
  else
    echo "ok: $name"
  fi
}

check "nothing changed" 0 ":"
check "a change in the style" 0 "printf 'int g(int a)\n{\n    int b = a * 2;\n    return b;\n}\n' >>a.cpp; git commit -qam styled"
check "an old line out of style that no change touched" 0 "sed -i 's/a + 1/a + 2/' a.cpp; git commit -qam touch"
check "a committed change out of style" 1 "printf 'int  h( ){return 3;}\n' >>a.cpp; git commit -qam bad"
check "a change not yet committed" 1 "sed -i 's/int b = a + 1;/int b = a+1 ;/' a.cpp"
check "a new file not yet added" 1 "printf 'int  k;\n' >b.h"
check "a base not in the clone" 2 "echo 0123456789012345678901234567890123456789 >.git-blame-ignore-revs"
exit $failed
