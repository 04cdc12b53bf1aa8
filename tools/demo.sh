#!/bin/sh
# The main job, end to end: make a machine, install the RT-310 Series package into it, start
# the simulated printer, print a sample photo through the driver and wait for the printed
# sheet in the printer's tray.
set -eu
BUILD=${1:-build}
BIN="$BUILD/bin"
OUT="${DEMO_OUTPUT:-demo-output}"
MACHINE="$OUT/machine"
PRINTER="RT-310 Series"
PEER_FOLDER="$MACHINE/C/PrinterPeer/RT310VEUSB001"
TRAY="$PEER_FOLDER/Tray"

ph() { "$BIN/printhost" --machine "$MACHINE" "$@"; }

# The printer runs as long as the demo does.
stop_peer() {
  ph peer stop >/dev/null 2>&1 || true
}
trap stop_peer EXIT INT TERM

mkdir -p "$OUT"
rm -rf "$MACHINE" "$OUT"/sheet-*.png
echo "== making a machine in $MACHINE"
ph init
echo "== installing the RT-310 Series package"
ph install
echo "== starting the printer"
ph peer start --printer "$PRINTER" --media 4x6
echo "== making the sample photo"
"$BIN/make_sample_photo" "$OUT/sample.jpg"
echo "== printing it"
ph print --printer "$PRINTER" --orientation landscape "$OUT/sample.jpg"
echo "== waiting for the sheet in the printer's tray"
SHEET=""
for _ in $(seq 1 300); do
  SHEET=$(ls "$TRAY"/*.png 2>/dev/null | head -n 1 || true)
  [ -n "$SHEET" ] && break
  sleep 0.1
done
if [ -z "$SHEET" ]; then
  echo "no sheet reached the tray; the printer's log:" >&2
  cat "$PEER_FOLDER/peer.log" >&2 || true
  exit 1
fi
cp "$SHEET" "$OUT/sheet-001.png"
echo "== the printer"
ph peer status
stop_peer
cat <<MSG

Done. The printed sheet (8-bit grey, as the printer put it out) is in the printer's tray:
  $SHEET
and copied to $OUT/sheet-001.png. The printer's log is
$PEER_FOLDER/peer.log; the machine is $MACHINE.
MSG
