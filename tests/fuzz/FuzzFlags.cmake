# Included by the top-level CMakeLists.txt when PAVLON_FUZZ is on, before any
# target is made: every target of such a build folder is compiled with
# AddressSanitizer and UndefinedBehaviorSanitizer (which halts at its first
# report) and with libFuzzer's coverage, so the libraries under test are
# instrumented too. Only a compiler that can link -fsanitize=fuzzer (clang;
# not g++) builds the fuzz targets; the normal build never includes this file.
include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_FLAGS "-fsanitize=fuzzer,address,undefined")
set(CMAKE_REQUIRED_LINK_OPTIONS -fsanitize=fuzzer,address,undefined)
check_cxx_source_compiles([[
#include <cstddef>
#include <cstdint>
extern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }
]] PAVLON_COMPILER_HAS_LIBFUZZER)
unset(CMAKE_REQUIRED_FLAGS)
unset(CMAKE_REQUIRED_LINK_OPTIONS)

if(PAVLON_COMPILER_HAS_LIBFUZZER)
  set(PAVLON_SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_compile_options(${PAVLON_SANITIZERS} -fsanitize=fuzzer-no-link)
  add_link_options(${PAVLON_SANITIZERS})
else()
  message(WARNING "${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION} cannot link -fsanitize=fuzzer: "
                  "the fuzz targets are not built. Configure with CXX=clang++ (see scripts/fuzz.sh).")
endif()
