#!/bin/sh
# Fills the working corpora of `make fuzz`: the committed seeds and regressions of each
# target (less the known failures), and real files that the ordinary build produces: the
# compiled model files, the model sources, and a sample photo printed through the driver
# (the photo, the printer's job stream and its decoded page).
#
#   seed_corpora.sh BUILD WORK      (BUILD: the ordinary build folder; WORK: corpora go to WORK/corpus)
set -eu
BUILD=$1
WORK=$2
HERE=$(dirname "$0")
BIN="$BUILD/bin"
CORPUS="$WORK/corpus"

# Committed inputs, except the reproducers still listed as known failures.
for dir in "$HERE"/corpus/*/; do
    target=$(basename "$dir")
    mkdir -p "$CORPUS/$target"
    find "$dir" -type f | while read -r file; do
        relative=${file#"$HERE"/corpus/}
        if grep -qxF "$relative" "$HERE/known_failures.txt"; then continue; fi
        cp "$file" "$CORPUS/$target/seed-$(echo "$relative" | tr / _)"
    done
done

add() {  # add TARGET FILE...
    target=$1
    shift
    mkdir -p "$CORPUS/$target"
    for file in "$@"; do
        [ -f "$file" ] && cp "$file" "$CORPUS/$target/build-$(basename "$file")"
    done
    return 0
}

add description "$BIN"/model/*.DAT
add settings "$BIN"/model/*.DSG
add profile "$BIN"/model/*.DSG
add model_compiler "$HERE"/../outside/model/models/*.model

# A sample photo printed through the driver, as `make demo` does, in a machine of its own.
DEMO="$WORK/demo"
rm -rf "$DEMO"
if DEMO_OUTPUT="$DEMO" sh "$HERE/../tools/demo.sh" "$BUILD" >"$WORK/demo.log" 2>&1; then
    add picture "$DEMO"/sample.jpg "$DEMO"/page-*.png
    add job_decode "$DEMO"/job.prn
    # Pictures the installed package keeps beside the driver, when small.
    find "$DEMO/machine" -type f \( -iname '*.bmp' -o -iname '*.prv' \) -size -256k | while read -r file; do
        add bmp_page "$file"
        add picture "$file"
    done
else
    echo "seed_corpora: printing the sample failed (see $WORK/demo.log); going on with the committed seeds" >&2
fi
