#!/usr/bin/env bash
# Runs every test of the project, installing what it needs first:
#   1. scripts/deps.sh (Debian packages; nothing to do when all are there)
#   2. $BUILD_DIR (default build): the native tree with the Windows trees in
#      $BUILD_DIR/windows (i686) and $BUILD_DIR/windows64 (x86-64); one ctest runs
#      native tests and the tests under 32- and 64-bit Wine
#   3. $ASAN_BUILD_DIR (default build-asan): native tests with ASan + UBSan
#   3b. $TSAN_BUILD_DIR (default build-tsan): the host-abuse tests (label abuse) with
#      ThreadSanitizer; only their program and the plug-in are built
#   4. $FUZZ_BUILD_DIR (default build-fuzz): every libFuzzer program fuzz_* of
#      tests/fuzz, from its committed seeds (tests/fuzz/corpus/<fuzzer>/) with its
#      dictionary (tests/fuzz/<fuzzer>.dict), run for QV_FUZZ_SECONDS (default 80) in all
# Exits non-zero when anything fails. Settings (environment):
#   BUILD_DIR ASAN_BUILD_DIR TSAN_BUILD_DIR FUZZ_BUILD_DIR  build trees
#   JOBS                parallel jobs (default: nproc)
#   QV_TEST_ASAN=0      skip the sanitizer pass
#   QV_TEST_TSAN=0      skip the ThreadSanitizer pass
#   QV_TEST_MAIN=0      skip the main tree (scripts/fuzz.sh fuzzes alone with it)
#   QV_TEST_FUZZ=0      skip fuzzing
#   QV_FUZZ_SECONDS=N   fuzzing time in all
#   QV_FUZZ_EACH=N      seconds for each fuzzer instead (longer local runs)
#   QV_WERROR=ON        warnings are errors
#   QV_GENERATOR=Ninja  CMake generator of new trees (default Unix Makefiles)
set -uo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
ROOT=$PWD
BUILD_DIR=${BUILD_DIR:-build}
ASAN_BUILD_DIR=${ASAN_BUILD_DIR:-build-asan}
TSAN_BUILD_DIR=${TSAN_BUILD_DIR:-build-tsan}
FUZZ_BUILD_DIR=${FUZZ_BUILD_DIR:-build-fuzz}
JOBS=${JOBS:-$(nproc)}
QV_TEST_ASAN=${QV_TEST_ASAN:-1}
QV_TEST_TSAN=${QV_TEST_TSAN:-1}
QV_TEST_FUZZ=${QV_TEST_FUZZ:-1}
QV_TEST_MAIN=${QV_TEST_MAIN:-1}
QV_FUZZ_SECONDS=${QV_FUZZ_SECONDS:-80}
QV_FUZZ_EACH=${QV_FUZZ_EACH:-0}
QV_WERROR=${QV_WERROR:-OFF}

T_START=$SECONDS
PASSED=0
FAILED=0
PROBLEMS=()
TIMES=()

phase_begin() { PHASE=$1; PHASE_T0=$SECONDS; echo; echo "==== $PHASE"; }
phase_end() { TIMES+=("$(printf '%-28s %4d s' "$PHASE" $((SECONDS - PHASE_T0)))"); }
problem() { PROBLEMS+=("$1"); echo "test.sh: FAILED: $1" >&2; }

build_tree() { # tree, then cmake configure options; 1 when configure failed
  local tree=$1 log
  shift
  BUILD_FAILED=0
  mkdir -p "$tree"
  log=$tree/build.log
  # A new tree: Make by default, whose job server also bounds the Windows sub-build.
  local gen=()
  [ -f "$tree/CMakeCache.txt" ] || gen=(-G "${QV_GENERATOR:-Unix Makefiles}")
  if ! cmake -S "$ROOT" -B "$tree" "${gen[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DQV_LINE_DEBUG_INFO=ON -DQV_WERROR="$QV_WERROR" "$@" >"$tree/configure.log" 2>&1; then
    cat "$tree/configure.log"
    problem "configure $tree"
    return 1
  fi
  # Keep going past a failure: the tests of whatever did build still run.
  local keep=(-k 0)
  grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja' "$tree/CMakeCache.txt" || keep=(-k)
  if ! cmake --build "$tree" -j "$JOBS" ${BUILD_TARGET:+--target $BUILD_TARGET} -- "${keep[@]}" 2>&1 | tee "$log"; then
    problem "build $tree"
    BUILD_FAILED=1
  fi
  local warnings
  warnings=$(grep -c 'warning:' "$log")
  [ "$warnings" -gt 0 ] && echo "test.sh: $warnings compiler warning(s) in $tree (see $log)"
  return 0
}

run_ctest() { # tree, then ctest options (a label to select, ...)
  local tree=$1 log=$1/ctest.log line total failed
  shift
  ctest --test-dir "$tree" --output-on-failure -j "$JOBS" "$@" 2>&1 | tee "$log"
  local rc=${PIPESTATUS[0]}
  line=$(grep -E '[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -1)
  if [ -n "$line" ]; then
    total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")
    failed=$(sed -E 's/.*passed, ([0-9]+) tests? failed.*/\1/' <<<"$line")
    # The tests that stream sound in real time under Wine can miss their dropout limits on
    # a loaded machine: a failed test gets one more run, alone. One that fails again fails.
    if [ "$rc" -ne 0 ] && [ "${failed:-0}" -gt 0 ]; then
      echo "test.sh: $failed failed test(s) of $tree run once more, one at a time"
      ctest --test-dir "$tree" --output-on-failure --rerun-failed -j 1 2>&1 | tee "$tree/ctest-rerun.log"
      rc=${PIPESTATUS[0]}
      local again
      again=$(grep -E '[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$tree/ctest-rerun.log" | tail -1)
      [ -n "$again" ] && failed=$(sed -E 's/.*passed, ([0-9]+) tests? failed.*/\1/' <<<"$again")
    fi
    PASSED=$((PASSED + total - failed))
    FAILED=$((FAILED + failed))
  fi
  if [ "$rc" -ne 0 ]; then problem "ctest $tree"; fi
  if [ -z "$line" ] || [ "${total:-0}" -eq 0 ]; then problem "ctest $tree ran no test"; fi
}

# ---- 1. packages -------------------------------------------------------------
phase_begin "deps"
# The test suite's packages include the third-party VST host of the end-to-end tests.
if ! bash "$ROOT/scripts/deps.sh" ci; then
  echo "test.sh: FAILED: scripts/deps.sh" >&2
  exit 1
fi
phase_end

# ---- 2. native + Windows under Wine -----------------------------------------
if [ "$QV_TEST_MAIN" != 0 ]; then
  phase_begin "build $BUILD_DIR (+windows)"
  if build_tree "$BUILD_DIR" -DQV_WITH_WINDOWS=ON -DQV_WINDOWS_KEEP_GOING=ON; then
    phase_end
    phase_begin "ctest $BUILD_DIR"
    run_ctest "$BUILD_DIR"
  fi
  phase_end
fi

# ---- 3. sanitizers -----------------------------------------------------------
if [ "$QV_TEST_ASAN" != 0 ]; then
  phase_begin "build $ASAN_BUILD_DIR"
  if build_tree "$ASAN_BUILD_DIR" -DQV_SANITIZE=ON -DQV_WITH_WINDOWS=OFF -DQV_BENCH=OFF; then
    phase_end
    phase_begin "ctest $ASAN_BUILD_DIR"
    run_ctest "$ASAN_BUILD_DIR"
  fi
  phase_end
fi

# ---- 3b. threads -------------------------------------------------------------
if [ "$QV_TEST_TSAN" != 0 ]; then
  phase_begin "build $TSAN_BUILD_DIR"
  if BUILD_TARGET="vorn_abuse vorn_native" build_tree "$TSAN_BUILD_DIR" -DQV_SANITIZE_THREAD=ON \
       -DQV_WITH_WINDOWS=OFF -DQV_BENCH=OFF; then
    phase_end
    phase_begin "ctest $TSAN_BUILD_DIR"
    run_ctest "$TSAN_BUILD_DIR" -L abuse
  fi
  phase_end
fi

# ---- 4. fuzzing --------------------------------------------------------------
if [ "$QV_TEST_FUZZ" != 0 ] && [ -f "$ROOT/tests/fuzz/CMakeLists.txt" ]; then
  phase_begin "fuzz $FUZZ_BUILD_DIR"
  if CC=clang CXX=clang++ BUILD_TARGET=qv_fuzzers build_tree "$FUZZ_BUILD_DIR" \
       -DQV_FUZZ=ON -DQV_WITH_WINDOWS=OFF -DQV_BENCH=OFF && [ "$BUILD_FAILED" = 0 ]; then
    mapfile -t fuzzers < <(find "$FUZZ_BUILD_DIR" -type f -executable -name 'fuzz_*' ! -name '*.*' | sort)
    n=${#fuzzers[@]}
    if [ "$n" -eq 0 ]; then
      echo "test.sh: no fuzz_* programs were built"
    else
      # Up to JOBS at once; the whole pass takes about QV_FUZZ_SECONDS.
      par=$((JOBS < n ? JOBS : n))
      rounds=$(((n + par - 1) / par))
      each=$((QV_FUZZ_SECONDS / rounds))
      [ "$each" -lt 5 ] && each=5
      [ "$QV_FUZZ_EACH" -gt 0 ] && each=$QV_FUZZ_EACH
      echo "test.sh: $n fuzzer(s), $each s each, $par at a time"
      mkdir -p "$FUZZ_BUILD_DIR/corpus" "$FUZZ_BUILD_DIR/artifacts" "$FUZZ_BUILD_DIR/logs"
      pids=()
      names=()
      for f in "${fuzzers[@]}"; do
        name=$(basename "$f")
        corpus=$FUZZ_BUILD_DIR/corpus/$name
        mkdir -p "$corpus"
        # Seeds from the repository are copied: new inputs stay in the build tree.
        [ -d "$ROOT/tests/fuzz/corpus/$name" ] && cp -rn "$ROOT/tests/fuzz/corpus/$name/." "$corpus/"
        args=(-max_total_time="$each" -timeout=10 -rss_limit_mb=2048
              -artifact_prefix="$FUZZ_BUILD_DIR/artifacts/$name-")
        [ -f "$ROOT/tests/fuzz/$name.dict" ] && args+=(-dict="$ROOT/tests/fuzz/$name.dict")
        "$f" "${args[@]}" "$corpus" >"$FUZZ_BUILD_DIR/logs/$name.log" 2>&1 &
        pids+=($!)
        names+=("$name")
        if [ "${#pids[@]}" -ge "$par" ]; then
          wait "${pids[0]}"; rc=$?
          if [ $rc -eq 0 ]; then PASSED=$((PASSED + 1)); echo "fuzz ok: ${names[0]}"
          else FAILED=$((FAILED + 1)); tail -40 "$FUZZ_BUILD_DIR/logs/${names[0]}.log"; problem "fuzzer ${names[0]} (exit $rc)"; fi
          pids=("${pids[@]:1}"); names=("${names[@]:1}")
        fi
      done
      while [ "${#pids[@]}" -gt 0 ]; do
        wait "${pids[0]}"; rc=$?
        if [ $rc -eq 0 ]; then PASSED=$((PASSED + 1)); echo "fuzz ok: ${names[0]}"
        else FAILED=$((FAILED + 1)); tail -40 "$FUZZ_BUILD_DIR/logs/${names[0]}.log"; problem "fuzzer ${names[0]} (exit $rc)"; fi
        pids=("${pids[@]:1}"); names=("${names[@]:1}")
      done
    fi
  fi
  phase_end
fi

# ---- summary -----------------------------------------------------------------
echo
echo "==== summary ($((SECONDS - T_START)) s)"
printf '  %s\n' "${TIMES[@]}"
if [ "${#PROBLEMS[@]}" -gt 0 ]; then
  echo "  problems:"
  printf '    %s\n' "${PROBLEMS[@]}"
fi
echo "vorn: $PASSED passed, $FAILED failed"
[ "${#PROBLEMS[@]}" -eq 0 ] && [ "$FAILED" -eq 0 ]
