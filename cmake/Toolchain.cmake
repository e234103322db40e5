# Compiler launcher, linker and warnings shared by every target.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()

include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=lld" AXONEL_HAVE_LLD)
if(AXONEL_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()

add_compile_options(-Wall -Wextra -Wno-unused-parameter)
# Toolkit headers are not ours to fix.
set(CMAKE_NO_SYSTEM_FROM_IMPORTED OFF)

option(AXONEL_ASAN "Build with AddressSanitizer" OFF)
if(AXONEL_ASAN)
  add_compile_options(-fsanitize=address -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address)
endif()

# libFuzzer builds (clang): coverage for every library, and ITK's compiler check satisfied.
if(AXONEL_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link -fgnuc-version=5.0
                      "SHELL:-include ${CMAKE_SOURCE_DIR}/Fuzz/ItkClangShim.h")
endif()
