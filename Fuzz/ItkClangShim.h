// Forced include of the fuzzing build: Debian's ITK headers recognise only GCC, so clang is
// shown to them as GCC (with -fgnuc-version=5.0) while ITK detects its compiler.
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wbuiltin-macro-redefined"
#pragma push_macro("__clang__")
#undef __clang__
#include <itk_compiler_detection.h>
#pragma pop_macro("__clang__")
#pragma clang diagnostic pop
