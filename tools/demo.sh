#!/bin/sh
# The main job, end to end, as far as the package prints today: make a machine, install
# the RT-310 Series package into it and make the sample photo. The printing road (the
# graphics library's main road) adds the print and decode steps.
set -eu
BUILD=${1:-build}
BIN="$BUILD/bin"
OUT="${DEMO_OUTPUT:-demo-output}"
MACHINE="$OUT/machine"

mkdir -p "$OUT"
rm -rf "$MACHINE"
echo "== making a machine in $MACHINE"
"$BIN/printhost" --machine "$MACHINE" init
echo "== installing the RT-310 Series package"
"$BIN/printhost" --machine "$MACHINE" install
"$BIN/printhost" --machine "$MACHINE" printers
echo "== making the sample photo"
"$BIN/make_sample_photo" "$OUT/sample.jpg"
cat <<MSG

The machine is in $MACHINE, with the package installed; the sample photo is $OUT/sample.jpg.
Still to come with the graphics library's main road: printing the photo through the driver
(printhost print), decoding the printer's job stream (printhost decode) and leaving the job
file and a PNG of the printed sheet in $OUT.
MSG
