// The vectors of W double lanes: doubles D, their masks Q, and floats H, 32-bit masks M and
// unsigned U of as many lanes. Included inside a lane namespace that defines W.
using D = double __attribute__((vector_size(8 * W)));
using Q = std::int64_t __attribute__((vector_size(8 * W)));
using H = float __attribute__((vector_size(4 * W)));
using M = std::int32_t __attribute__((vector_size(4 * W)));
using U = std::uint32_t __attribute__((vector_size(4 * W)));
