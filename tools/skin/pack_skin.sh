#!/bin/bash
# Packs the project's skin into its archive: the XML files of SKIN_FOLDER and
# the pictures make_pictures.py draws, zipped without extra attributes and
# with fixed times, so that the same sources give the same archive.
#
#   pack_skin.sh SKIN_FOLDER STAGING_FOLDER ARCHIVE
set -euo pipefail
src=$1 stage=$2 archive=$3
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$stage"
mkdir -p "$stage/Pictures" "$(dirname "$archive")"
cp "$src"/*.xml "$stage/"
python3 "$here/make_pictures.py" "$stage/Pictures"
find "$stage" -exec touch -h -t 202001010000 {} +
rm -f "$archive"
(cd "$stage" && LC_ALL=C find . -type f | LC_ALL=C sort | sed 's|^\./||' | TZ=UTC zip -X -D -q "$archive" -@)
