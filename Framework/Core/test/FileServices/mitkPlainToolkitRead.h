#pragma once

// Runs ItkPlainRead, a program linked only against ITK, on an image: what the toolkit alone
// reads, in a process of its own (it may crash, write past its buffers or never end).

#include <cstdio>
#include <string>
#include <vector>

namespace mitk
{
  namespace test
  {
    struct PlainToolkitRead
    {
      // "voxels <count> <hex>", "error <message>" or how the program ended ("ended <status>").
      std::string result;
      // With voxels, "geometry" and the spacings, origin and direction columns of the first
      // three axes.
      std::string geometry;
      // The files other than the header it opened in its order (in the header's folder, the
      // working folder and the watched ones).
      std::vector<std::string> opened;
    };

    // Bytes as ItkPlainRead prints them: two lower-case hex digits each.
    inline std::string Hex(const std::string& bytes)
    {
      std::string text;
      char digits[3];
      for (unsigned char byte : bytes)
      {
        std::snprintf(digits, sizeof digits, "%02x", byte);
        text += digits;
      }
      return text;
    }

    // What ItkPlainRead prints when it reads these voxels.
    inline std::string VoxelsRead(const std::string& bytes)
    {
      return "voxels " + std::to_string(bytes.size()) + " " + Hex(bytes);
    }

    inline std::string ShellQuoted(const std::string& text)
    {
      std::string quoted = "'";
      for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
      return quoted + "'";
    }

    // Reads `path` with the toolkit alone, from the working folder `cwd` (the caller's when
    // empty), killed after `seconds`.
    inline PlainToolkitRead ReadWithTheToolkitAlone(const std::string& path, const std::string& cwd = std::string(),
                                                    const std::vector<std::string>& watched = {}, int seconds = 5)
    {
      std::string command = cwd.empty() ? std::string() : "cd " + ShellQuoted(cwd) + " && ";
      command += "ASAN_OPTIONS=detect_leaks=0 timeout -s KILL " + std::to_string(seconds) + " " +
                 ShellQuoted(AXONEL_ITK_PLAIN_READ) + " " + ShellQuoted(path);
      for (const auto& folder : watched)
        command += " --watch " + ShellQuoted(folder);
      command += " </dev/null 2>/dev/null; echo \"ended $?\"";
      std::FILE* pipe = popen(command.c_str(), "r");
      std::string output;
      char buffer[4096];
      while (pipe && std::fgets(buffer, sizeof buffer, pipe))
        output += buffer;
      if (pipe)
        pclose(pipe);
      PlainToolkitRead read;
      std::vector<std::string> lines;
      std::size_t start = 0;
      while (start < output.size())
      {
        auto end = output.find('\n', start);
        if (end == std::string::npos)
          end = output.size();
        lines.push_back(output.substr(start, end - start));
        start = end + 1;
      }
      for (const auto& line : lines)
        if (line.compare(0, 7, "opened ") == 0)
          read.opened.push_back(line.substr(7));
        else if (line.compare(0, 9, "geometry ") == 0)
          read.geometry = line;
      const bool answered = !lines.empty() && (lines[0].compare(0, 7, "voxels ") == 0 || lines[0].compare(0, 6, "error ") == 0);
      read.result = answered ? lines[0] : lines.empty() ? std::string() : lines.back();
      return read;
    }
  }
}
