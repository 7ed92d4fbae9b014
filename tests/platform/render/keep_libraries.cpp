// Mesa unloads its driver and LLVM at exit, before LeakSanitizer reports; the report then
// cannot name the library behind a leak, and tests/lsan.supp cannot match it. Unloading
// nothing in this test binary keeps those names.
#include <dlfcn.h>

extern "C" int dlclose(void*) {
    return 0;
}
