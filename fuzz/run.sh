#!/usr/bin/env bash
# Builds the fuzz targets with clang into build-fuzz/ and runs the reply-reader
# target for the given number of seconds (default 600) on a copy of the seed
# corpus. Crash inputs are written to the run folder.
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
"$build/fuzz/fuzz_dto_readers" -dict="$root/fuzz/dto.dict" -close_fd_mask=3 -max_len=16384 -timeout=10 \
  -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$run/" "$run"
