// Opens a detached image header with the data files it names beside it, through the generic
// open command, so that every form of naming data (one file, LIST, numbered files) reaches the
// checks and the toolkit with files to read:
//
//   N<header>              (the first byte: N makes the header a .nhdr, anything else a .mhd)
//   @@file <name>
//   <content>              (any number of data files)
//
// Names keep only letters, digits and "._-% ~:\\" (numbered patterns and lists use them).
#include "FuzzEntries.h"
#include "FuzzOpen.h"

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace
{
  std::string SafeName(const std::string& raw)
  {
    std::string name;
    for (char c : raw.substr(0, 40))
      if (std::isalnum(static_cast<unsigned char>(c)) || (c != '\0' && std::strchr("._-% ~:\\", c)))
        name += c;
    return name.empty() || name == "." || name == ".." ? "data" : name;
  }

  void Write(const std::filesystem::path& path, std::string_view bytes)
  {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  static fuzz::InputFile input("unused");
  const std::filesystem::path folder = input.Folder();
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error))
    std::filesystem::remove_all(entry.path(), error);

  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (text.empty())
    return 0;
  const std::string header = text[0] == 'N' ? "header.nhdr" : "header.mhd";
  const auto entries = fuzz::Entries(text.substr(1), header);
  Write(folder / header, entries[0].content);
  for (std::size_t i = 1; i < entries.size() && i <= 16; ++i)
  {
    const std::string name = SafeName(entries[i].name);
    if (name != header)
      Write(folder / name, entries[i].content);
  }
  fuzz::OpenPath((folder / header).string());
  return 0;
}
