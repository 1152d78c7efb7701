#!/usr/bin/env bash
# The report library's spreadsheet and document as an office program reads
# them: LibreOffice converts both samples to PDF and the PDFs' text holds
# the measurements, the non-Latin name among them.
#   check_office.sh REPORTSINK_TESTS
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
LENSMARK_REPORT_OUT=$work "$1" --gtest_filter=ReportFiles.OfficeSamples >"$work/samples.log" 2>&1 ||
  { cat "$work/samples.log"; exit 1; }
# A profile of its own, which no other LibreOffice shares.
soffice --headless --norestore -env:UserInstallation="file://$work/profile" --convert-to pdf --outdir "$work" \
  "$work/sheet.xlsx" "$work/document.docx" >"$work/convert.log" 2>&1 || { cat "$work/convert.log"; exit 1; }
fail=0
# expect NAME TEXT...: the PDF of NAME holds each TEXT.
expect() {
  local name=$1 text
  shift
  [[ -s $work/$name.pdf ]] || { echo "LibreOffice made no PDF of $name:" >&2; cat "$work/convert.log" >&2; exit 1; }
  text=$(pdftotext -layout "$work/$name.pdf" -)
  for wanted in "$@"; do
    grep -qF -- "$wanted" <<<"$text" || { echo "$name.pdf: no '$wanted' in its text" >&2; fail=1; }
  done
}
expect sheet Scale mm/px Magnification Curve 10.000 -7.500 7.000 直線 "12°30'15\"" 0.500 0.250 \
  "Full-resolution picture: 12.18-1;2;3;4.bmp"
expect document "Measurement report 2026-12-18 01:02" "Scale: 0.125 mm/px, Magnification: 2.50" \
  "1: (1.000, 2.000) mm" "2: (5.500, 6.250) mm" "直線 & <b>" "45.000°" "Undefined"
exit $fail
