#!/bin/sh
# Fuzzes the property-list reader with libFuzzer under AddressSanitizer and UndefinedBehaviorSanitizer.
# Usage: bench/fuzz-plist.sh [seconds]  (600 by default). Needs clang and libclang-rt-14-dev
# (scripts/packages.txt). Findings are written to build/fuzz/findings/.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-600}
out="$root/build/fuzz"
mkdir -p "$out/corpus" "$out/seeds" "$out/findings"

clang++ -std=c++20 -O1 -g -fno-omit-frame-pointer -fsanitize=fuzzer,address,undefined \
    -fno-sanitize-recover=undefined -I"$root" "$root/bench/PlistFuzz.cpp" "$root/Core/PropertyList.cpp" \
    $(pkg-config --cflags --libs libplist-2.0) -o "$out/plist-fuzz"

# Seeds: real shapes in both forms, strings of both encodings, nested and shared containers.
python3 - "$out/seeds" <<'PY'
import plistlib, sys, os
out = sys.argv[1]
samples = {
    "info": {"CFBundleIdentifier": "zz.acme.app", "CFBundleName": "Acme", "CFBundleDisplayName": "Acmé ✓",
             "CFBundleShortVersionString": "1.2", "LSMinimumSystemVersion": "13.0", "CFBundleVersion": 42},
    "agent": {"Label": "zz.acme.agent", "ProgramArguments": ["/bin/sh", "-c", "true"], "Disabled": False,
              "RunAtLoad": True, "StartInterval": 3600, "Data": b"\x00\x01\x02", "When": 1.5},
    "nested": {"a": [[{"b": ["c" * 40] * 3}]], "u": "\u00e9\u4e2d\U0001F600"},
}
for name, value in samples.items():
    for fmt, ext in ((plistlib.FMT_XML, "xml"), (plistlib.FMT_BINARY, "bin")):
        with open(os.path.join(out, f"{name}.{ext}"), "wb") as f:
            f.write(plistlib.dumps(value, fmt=fmt))
PY

# The reader caps a parse at 16 MiB; a run past 1 GB of memory is a finding.
cd "$out/findings"
ASAN_OPTIONS=${ASAN_OPTIONS:-quarantine_size_mb=32} exec "$out/plist-fuzz" -max_total_time="$seconds" -rss_limit_mb=1024 -malloc_limit_mb=256 -max_len=65536 \
    -timeout=10 -dict="$root/bench/fuzz/plist.dict" -print_final_stats=1 "$out/corpus" "$out/seeds"
