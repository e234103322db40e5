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

if(AXONEL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "AXONEL_FUZZ needs clang (CC=clang-14 CXX=clang++-14)")
  endif()
  # Out-of-range float conversions and null pointers handed to memset and the like are
  # faults too, found by the same runs.
  set(_axonel_ub float-cast-overflow,nonnull-attribute)
  add_compile_options(-fsanitize=fuzzer-no-link,address,${_axonel_ub} -fno-sanitize-recover=${_axonel_ub}
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,${_axonel_ub})
endif()
