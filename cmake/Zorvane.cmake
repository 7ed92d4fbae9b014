# Build helpers shared by every folder.

add_library(zv_options INTERFACE)
target_compile_options(zv_options INTERFACE -Wall -Wextra)
# A compiler false positive is silenced by name where it occurs, with a comment why.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  # Those names are GCC's; clang has no such warning to silence.
  target_compile_options(zv_options INTERFACE -Wno-unknown-warning-option)
endif()
if(ZORVANE_WERROR)
  target_compile_options(zv_options INTERFACE -Werror)
  # GCC 12's -Wrestrict and its bounds checks misfire on inlined std::string copies in optimised
  # builds (its bug 105329) wherever a short literal meets a string, and it takes a vector built
  # from an initializer list in a default member initialiser for uninitialised: warnings there,
  # not errors.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(zv_options INTERFACE -Wno-error=restrict -Wno-error=stringop-overflow
                                                -Wno-error=array-bounds -Wno-error=maybe-uninitialized)
  endif()
endif()
target_include_directories(zv_options INTERFACE ${PROJECT_SOURCE_DIR}/src)

# Each target's sources compile in batches of up to 16 files: headers are read and inline code
# is generated once a batch, which cuts a full build to about a third. Names at file scope,
# in unnamed namespaces too, must then differ within a target.
if(ZORVANE_UNITY)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE 16)
  # Every file of a batch but the first counts as included, so an unnamed namespace's type used
  # in a class of that file would be reported as if it were in a header.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(zv_options INTERFACE -Wno-subobject-linkage)
  endif()
endif()

if(ZORVANE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# zv_library(NAME [DEPS ...] [PRIVATE_DEPS ...] [SOURCES ...])
# A library from the .cpp files of the calling folder (not its subfolders).
function(zv_library name)
  cmake_parse_arguments(A "" "" "DEPS;PRIVATE_DEPS;SOURCES" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(APPEND srcs ${A_SOURCES})
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_link_libraries(${name} PUBLIC zv_options ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE zv_options ${A_DEPS})
  endif()
endfunction()

# zv_test(NAME DEPS ...): one test executable from the *.cpp files of the calling
# tests/ folder, registered with ctest test by test.
function(zv_test name)
  cmake_parse_arguments(A "" "" "DEPS;SOURCES" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(APPEND srcs ${A_SOURCES})
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs} ${PROJECT_SOURCE_DIR}/tests/support/sanitizer_options.cpp)
  target_link_libraries(${name} PRIVATE zv_options zv_testing ${A_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE ZV_LSAN_SUPPRESSIONS="${PROJECT_SOURCE_DIR}/tests/lsan.supp")
  # The shared header is only used when the flags match: SDL's pkg-config adds _REENTRANT to
  # the tests that link it, so every test and the header itself define it (glibc ignores it).
  target_precompile_headers(${name} REUSE_FROM zv_test_pch)
  target_compile_definitions(${name} PRIVATE _REENTRANT)
  # One variable only: the discovery script does not keep a list's separators.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "ZORVANE_SOURCE_DIR=${PROJECT_SOURCE_DIR}" TIMEOUT 120)
endfunction()

# zv_bench(NAME DEPS ...): one Google Benchmark executable from the calling bench/ folder.
function(zv_bench name)
  cmake_parse_arguments(A "" "" "DEPS;SOURCES" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(APPEND srcs ${A_SOURCES})
  if(NOT srcs)
    return()
  endif()
  # Built by the `benches` target: `make bench` runs them, `make test` only builds them.
  add_executable(${name} EXCLUDE_FROM_ALL ${srcs})
  add_dependencies(benches ${name})
  target_link_libraries(${name} PRIVATE zv_options ${A_DEPS} benchmark::benchmark benchmark::benchmark_main)
  set_property(GLOBAL APPEND PROPERTY ZV_BENCHES ${name})
endfunction()
