#!/usr/bin/env python3
"""Where the chain's time goes, from a perf profile of bench_chain.

    RT_BENCH_KEEP_MACHINE=1 perf record --call-graph dwarf,16384 -F 500 -o chain.data \\
        build/bin/bench_chain --benchmark_filter='virtual_clock:1'
    perf script -i chain.data -F comm,ip,sym,dso > chain.txt
    python3 bench/chain/profile_split.py chain.txt
    rm -rf /tmp/rt310-bench-chain-*      # the machine kept for symbol lookup

Each sample goes to the stage of the frame nearest its leaf that names one; the shares are
of all samples, so set-up and the reference show as their own lines. Each stage is named
after the benchmark's counter it falls in (drawing_ms, spooling_ms, page_output_ms,
command_library_ms, other_ms), and the stages are summed per counter at the end.
"""
import collections
import re
import sys

STAGES = [
    ("reference (page bytes written and read once)", r"WriteAndReadBack"),
    ("command_library: WritePrinter", r"\bWritePrinter\b"),
    ("command_library: the rest", r"RT310VECMND\.DLL"),
    ("other: spooler job start/end, delivery to the port",
     r"EndDocPrinter|StartDocPrinter|StartPagePrinter|EndPagePrinter|OpenPrinter|ClosePrinter|PrinterHandle"),
    ("spooling: page spool file written (bands, trailer)",
     r"graphics_job::(WritePageBand|BeginPageSpool|WritePageTrailer|WriteBmpFile)"),
    ("page_output: page spool file read back", r"graphics_job::(ReadBmpFile|ReadPageSpoolFile)"),
    ("page_output: the rest", r"OutputSinglePage"),
    ("spooling: the rest of the band calls", r"DrvNextBand|DrvStartBanding"),
    ("drawing: StretchDIBits", r"\bStretchDIBits\b"),
    ("drawing: replay into the bands (rest of EndPage)", r"\bEndPage\b"),
    ("other: device context and document set-up/tear-down",
     r"CreateDCW|DeleteDC|StartDocW|\bEndDoc\b|StartPage|DrvEnable|DrvDisable|DrvEndDoc|DrvStartDoc"),
    ("benchmark set-up", r"Setup::Setup"),
]
COMPILED = [(name, re.compile(pattern)) for name, pattern in STAGES]


def samples(path):
    stack = []
    with open(path, errors="replace") as text:
        for line in text:
            if line[:1] in (" ", "\t") and line.strip():
                stack.append(line.strip())
            elif stack:
                yield stack
                stack = []
    if stack:
        yield stack


def stage_of(stack):
    for frame in stack:  # leaf first
        for name, pattern in COMPILED:
            if pattern.search(frame):
                return name
    return "other"


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    counts = collections.Counter(stage_of(stack) for stack in samples(sys.argv[1]))
    total = sum(counts.values())
    if not total:
        sys.exit("no samples")
    for name, count in counts.most_common():
        print(f"{100.0 * count / total:6.1f}%  {name}")
    print(f"{total} samples")
    per_counter = collections.Counter()
    for name, count in counts.items():
        if ": " in name:
            per_counter[name.split(": ", 1)[0] + "_ms"] += count
    print("by benchmark counter:")
    for name, count in per_counter.most_common():
        print(f"{100.0 * count / total:6.1f}%  {name}")


if __name__ == "__main__":
    main()
