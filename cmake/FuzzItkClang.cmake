# Debian's ITK 5.2 headers accept only the compiler ITK was built with (GCC). For the clang
# fuzzing build, a copy of ITK's compiler detection header that treats clang like GCC with
# every C++11/14 feature is forced in ahead of ITK's own.
find_file(_itk_detection itk_compiler_detection.h PATHS ${ITK_INCLUDE_DIRS} NO_DEFAULT_PATH REQUIRED)
find_file(_itk_gnu_info compilers/ITK_COMPILER_INFO_GNU_CXX.h PATHS ${ITK_INCLUDE_DIRS} NO_DEFAULT_PATH REQUIRED)
file(READ ${_itk_gnu_info} _gnu_info)
string(REGEX MATCHALL "ITK_COMPILER_CXX_[A-Z0-9_]+" _features "${_gnu_info}")
list(REMOVE_DUPLICATES _features)
set(_feature_lines "")
foreach(_feature ${_features})
  string(APPEND _feature_lines "#define ${_feature} 1\n")
endforeach()
file(READ ${_itk_detection} _detection)
string(REGEX REPLACE "#  if ITK_COMPILER_IS_GNU[^#]*#    include \"compilers/ITK_COMPILER_INFO_GNU_CXX.h\"[^#]*#  else[^#]*#    error Unsupported compiler[^#]*#  endif"
       "${_feature_lines}" _detection "${_detection}")
set(_compat ${CMAKE_BINARY_DIR}/fuzz-compat/itk_compiler_detection.h)
file(WRITE ${_compat} "${_detection}")
add_compile_options("SHELL:-include ${_compat}")
