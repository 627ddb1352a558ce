// Default sanitizer settings of the native QV_SANITIZE test programs; the
// environment (ASAN_OPTIONS, UBSAN_OPTIONS) still overrides them.
extern "C" const char* __asan_default_options() {
  return "detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:"
         "check_initialization_order=1:abort_on_error=0";
}
extern "C" const char* __ubsan_default_options() {
  return "print_stacktrace=1:halt_on_error=1";
}
