#!/bin/sh
# Runs each fuzz target of a libFuzzer build for a while and fails on any finding.
#
#   run.sh FUZZ_BUILD BUILD SECONDS [TARGET...]
#
# FUZZ_BUILD holds the targets (bin/fuzz_NAME) and their list (fuzz/targets.txt); BUILD is
# the ordinary build that the seeds come from (see seed_corpora.sh). The working corpora
# stay in FUZZ_BUILD/fuzz-work and grow from run to run; findings land in
# FUZZ_BUILD/fuzz-work/findings/NAME/, to be kept as fuzz/corpus/NAME/regressions/.
set -eu
FUZZ_BUILD=$1
BUILD=$2
SECONDS_EACH=$3
shift 3
HERE=$(dirname "$0")
WORK="$FUZZ_BUILD/fuzz-work"
TARGETS=${*:-$(cat "$FUZZ_BUILD/fuzz/targets.txt")}

mkdir -p "$WORK/logs"
sh "$HERE/seed_corpora.sh" "$BUILD" "$WORK"

# The targets make their machine folders (files written and read at every run) in a folder
# of this run, in memory when the system has a tmpfs for it, and removed at the end even
# after a finding. Fuzzed code never touches the user's machine folder.
base=${TMPDIR:-/tmp}
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
    base=/dev/shm
fi
TMPDIR=$(mktemp -d "$base/rt310-fuzz-run-XXXXXX")
PRINTHOST_MACHINE="$TMPDIR/machine"
export TMPDIR PRINTHOST_MACHINE
trap 'rm -rf "$TMPDIR"' EXIT

failed=""
for target in $TARGETS; do
    findings="$WORK/findings/$target"
    mkdir -p "$WORK/corpus/$target" "$findings"
    log="$WORK/logs/$target.log"
    echo "== fuzz_$target for ${SECONDS_EACH}s"
    if ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:symbolize=1 \
       UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
       "$FUZZ_BUILD/bin/fuzz_$target" -max_total_time="$SECONDS_EACH" -timeout=25 -rss_limit_mb=2048 \
           -print_final_stats=1 -artifact_prefix="$findings/" "$WORK/corpus/$target" >"$log" 2>&1; then
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
        cov=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -n 1)
        echo "   ok: $runs executions, $cov"
    else
        echo "   FINDING: see $log and $findings/"
        grep -m 1 -E 'ERROR: |runtime error|Test unit written' "$log" || true
        failed="$failed $target"
    fi
done
if [ -n "$failed" ]; then
    echo "fuzz: findings in:$failed" >&2
    exit 1
fi
echo "fuzz: no findings"
