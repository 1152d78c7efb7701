#!/bin/bash
# The skin archive read by outside tools: every XML entry is well formed and
# every picture an image element names is in the archive.
set -euo pipefail
archive=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unzip -q "$archive" -d "$work"
status=0
listing=$(unzip -Z1 "$archive")
for xml in "$work"/*.xml; do
  xmllint --noout "$xml" || status=1
  for file in $(xmllint --xpath '//Images//@File' "$xml" 2>/dev/null | sed 's/ *File="\([^"]*\)"/\1\n/g'); do
    if ! grep -qixF "$file" <<<"$listing"; then
      echo "missing picture: $file (named in $(basename "$xml"))"
      status=1
    fi
  done
done
pictures=$(unzip -l "$archive" | grep -c '\.png$')
[[ $pictures -gt 0 ]] || { echo "no pictures in $archive"; status=1; }
exit $status
