/*
 * Counts every whitespace-separated float of a stream or file but stores only the first `keep`;
 * the path overload opens the file and hands it on.
 */
#include "StreamlineValuesFile.h"

#include <fstream>
#include <locale>

namespace Orvek::Fiber
{
  std::size_t ReadStreamlineValues(std::istream& stream, std::size_t keep, std::vector<float>& values)
  {
    values.clear();
    stream.imbue(std::locale::classic());
    std::size_t count = 0;
    float value = 0;
    while (stream >> value)
    {
      // Values past `keep` are still counted: keep 3 on a file of 5 numbers stores 3 and returns
      // 5.
      if (count < keep)
        values.push_back(value);
      ++count;
    }
    return count;
  }

  std::size_t ReadStreamlineValues(const std::string& path, std::size_t keep, std::vector<float>& values)
  {
    std::ifstream file(path, std::ios::binary);
    if (!file)
    {
      values.clear();
      return 0;
    }
    return ReadStreamlineValues(file, keep, values);
  }
} // namespace Orvek::Fiber
