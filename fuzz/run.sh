#!/usr/bin/env bash
# Builds the fuzz targets with clang into build-fuzz/ and runs the reply-reader
# target for the given number of seconds (default 600) on a copy of the seed
# corpus. Crash inputs are written to the run folder.
# Leak checks are off by default: Qt's JSON parser leaks on repeated keys (see
# lsan.supp), and telling its leaks apart needs full stack unwinding, which
# makes a run about ten times slower. OXEL_FUZZ_LEAKS=1 turns them on.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-600}
build=${OXEL_FUZZ_BUILD_DIR:-$root/build-fuzz}
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.ccache}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DFUZZ=ON -DOXEL_TESTS=OFF >/dev/null
cmake --build "$build" --target fuzz_dto_readers
run=$(mktemp -d "${TMPDIR:-/tmp}/fuzz_dto.XXXXXX")
cp "$root"/fuzz/corpus/* "$run/"
echo "corpus and artifacts: $run"
leaks=(-detect_leaks=0)
export ASAN_OPTIONS=detect_leaks=0
if [[ "${OXEL_FUZZ_LEAKS:-0}" == 1 ]]; then
  export ASAN_OPTIONS=fast_unwind_on_malloc=0 LSAN_OPTIONS=suppressions=$root/fuzz/lsan.supp
  leaks=(-detect_leaks=1)
fi
"$build/fuzz/fuzz_dto_readers" "${leaks[@]}" -dict="$root/fuzz/dto.dict" -close_fd_mask=3 -max_len=16384 -timeout=10 \
  -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$run/" "$run"
