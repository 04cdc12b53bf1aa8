#!/bin/sh
# The main job, end to end: make a machine, install the RT-310 Series package into it,
# print a sample photo through the driver and decode the printer's job byte stream.
set -eu
BUILD=${1:-build}
BIN="$BUILD/bin"
OUT="${DEMO_OUTPUT:-demo-output}"
MACHINE="$OUT/machine"

mkdir -p "$OUT"
rm -rf "$MACHINE" "$OUT"/page-*.png "$OUT"/job.prn
echo "== making a machine in $MACHINE"
"$BIN/printhost" --machine "$MACHINE" init
echo "== installing the RT-310 Series package"
"$BIN/printhost" --machine "$MACHINE" install
echo "== making the sample photo"
"$BIN/make_sample_photo" "$OUT/sample.jpg"
echo "== printing it"
"$BIN/printhost" --machine "$MACHINE" print --printer "RT-310 Series" --orientation landscape "$OUT/sample.jpg"
JOB=$(ls "$MACHINE"/C/Ports/USB001/*.prn | head -n 1)
cp "$JOB" "$OUT/job.prn"
echo "== decoding the printer's job stream"
"$BIN/printhost" decode --out "$OUT" "$OUT/job.prn"
cat <<MSG

Done. The printer's job byte stream is $OUT/job.prn (as it reached the port, also in
$(dirname "$JOB")); the printed sheet as the printer receives it (8-bit grey) is
$OUT/page-001.png; the machine is $MACHINE.
MSG
