#pragma once

// Splits a fuzz input into named files: the first file's content, then for each further file
// a line "@@file <name>" and its content, up to the next such line or the end.

#include <string>
#include <string_view>
#include <vector>

namespace fuzz
{
  struct Entry
  {
    std::string name;
    std::string_view content;
  };

  inline std::vector<Entry> Entries(std::string_view input, const std::string& firstName)
  {
    static constexpr std::string_view Separator = "\n@@file ";
    std::vector<Entry> entries;
    std::string name = firstName;
    for (;;)
    {
      const std::size_t next = input.find(Separator);
      entries.push_back({name, input.substr(0, next)});
      if (next == std::string_view::npos)
        return entries;
      input.remove_prefix(next + Separator.size());
      const std::size_t end = input.find('\n');
      name = std::string(input.substr(0, end));
      input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
    }
  }
}
