#pragma once
// Text files of one number per streamline: numbers in the notation of C++ stream extraction of
// floats in the classic "C" locale (decimal point, optional sign and exponent), separated by any
// white space. Reading stops at the end or at the first token that is not a number.

#include <cstddef>
#include <istream>
#include <string>
#include <vector>

namespace Orvek::Fiber
{
  // Reads the numbers of a stream whatever its locale. At most `keep` values are stored in
  // `values` (replaced); the count returned goes on beyond them, so a caller that expects n
  // values can keep n + 1 and still name how many the file holds.
  std::size_t ReadStreamlineValues(std::istream& stream, std::size_t keep, std::vector<float>& values);

  // The same for a file; an unreadable file holds 0 values.
  std::size_t ReadStreamlineValues(const std::string& path, std::size_t keep, std::vector<float>& values);
} // namespace Orvek::Fiber
