// Built into every test executable: the sanitizers read their options from here, so a
// test run straight from the shell behaves as it does under ctest.
#ifndef ZV_LSAN_SUPPRESSIONS
#define ZV_LSAN_SUPPRESSIONS "tests/lsan.supp"
#endif

extern "C" {
const char* __lsan_default_options() {
    return "suppressions=" ZV_LSAN_SUPPRESSIONS ":print_suppressions=0";
}
const char* __ubsan_default_options() {
    return "print_stacktrace=1";
}
}
