#!/usr/bin/env bash
# Fuzzes for longer than CI does: builds the fuzz tree (build-fuzz) and runs every fuzzer
# for SECONDS (default 600) from its committed seeds, up to JOBS at once. New inputs stay in
# build-fuzz/corpus/<fuzzer>/, findings in build-fuzz/artifacts/.
#   bash scripts/fuzz.sh [SECONDS]
set -uo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
QV_TEST_MAIN=0 QV_TEST_ASAN=0 QV_FUZZ_EACH="${1:-600}" exec bash scripts/test.sh
