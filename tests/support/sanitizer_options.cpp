// Built into every test executable: the sanitizers read their options from here, so a
// test run straight from the shell behaves as it does under ctest.
#ifndef ZV_LSAN_SUPPRESSIONS
#define ZV_LSAN_SUPPRESSIONS "tests/lsan.supp"
#endif

extern "C" {
// The runtime's guess at the bounds of a dlopen'd library's thread-local block (Mesa's,
// in the window tests) can read a stray size from memory before the block and crash the
// leak checker's tracer at exit, depending on heap layout. Without the guess those blocks
// are still scanned as heap chunks reachable from the thread's vector of them.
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
