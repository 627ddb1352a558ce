# Shared by the install and package tests: checks that report every failure and a verdict.
FAILURES=0
# The LV2 bundle, as installed.
LV2_BUNDLE_FILES=(lib/lv2/vorn.lv2/manifest.ttl lib/lv2/vorn.lv2/vorn.ttl lib/lv2/vorn.lv2/vorn.so)
fail() { echo "FAIL: $*" >&2; FAILURES=$((FAILURES + 1)); }
expect_file() { [ -f "$1" ] || fail "missing $1"; }
# A list of files (one a line on stdin) holds every name given.
expect_listed() { # what list-file names...
  local what=$1 list=$2 name
  shift 2
  for name in "$@"; do grep -qx -- "$name" "$list" || fail "$what lacks $name"; done
}
# An ELF or PE file holds no debug sections.
expect_no_debug_sections() { # objdump file
  if "$1" -h "$2" | grep -q ' \.debug_'; then fail "$2 has debug sections"; fi
}
finish() {
  if [ "$FAILURES" -ne 0 ]; then echo "$FAILURES failures" >&2; exit 1; fi
  echo "all checks passed"
}
