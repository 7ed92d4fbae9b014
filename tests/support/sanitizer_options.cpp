// Built into every test executable: the sanitizers read their options from here, so a
// test run straight from the shell behaves as it does under ctest.
#ifndef ZV_LSAN_SUPPRESSIONS
#define ZV_LSAN_SUPPRESSIONS "tests/lsan.supp"
#endif

extern "C" {
// GCC 12's runtime can take a dynamic TLS block of a shared library (Mesa's, say) for an old
// glibc layout by the chance of its address, and the leak checker's tracer then crashes at
// exit after a passing test. Without the interceptor those blocks are plain heap blocks.
const char* __asan_default_options() {
    return "intercept_tls_get_addr=0";
}
const char* __lsan_default_options() {
    return "suppressions=" ZV_LSAN_SUPPRESSIONS ":print_suppressions=0";
}
const char* __ubsan_default_options() {
    return "print_stacktrace=1";
}
}
