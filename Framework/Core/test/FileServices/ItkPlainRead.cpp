// Reads an image with nothing but ITK's own NRRD or MetaImage IO and prints what it gives:
// "voxels <count of bytes> <the bytes in hex>" and "geometry <spacings> <origin> <direction
// columns>" of its first three axes, or "error <the toolkit's message>". Then, for
// each file other than the header that the toolkit opened in the header's folder, the working
// folder or a folder given with --watch, in the order it opened them: "opened <path>".
#include <itkMetaImageIO.h>
#include <itkNrrdImageIO.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace
{
  std::string Absolute(const std::string& path)
  {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
  }

  std::string FolderOf(const std::string& path)
  {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  }

  // The files opened in the watched folders, as inotify tells them.
  class OpenedFiles
  {
  public:
    explicit OpenedFiles(const std::vector<std::string>& folders) : m_Queue(inotify_init1(IN_NONBLOCK))
    {
      if (m_Queue < 0)
      {
        std::perror("inotify_init1");
        std::exit(3);
      }
      for (const auto& folder : folders)
      {
        const std::string absolute = Absolute(folder);
        const int watch = inotify_add_watch(m_Queue, absolute.c_str(), IN_OPEN);
        if (watch < 0)
        {
          std::perror(("inotify_add_watch " + absolute).c_str());
          std::exit(3);
        }
        m_Folders[watch] = absolute == "/" ? "" : absolute;
      }
    }

    ~OpenedFiles() { close(m_Queue); }

    std::vector<std::string> Take()
    {
      std::vector<std::string> paths;
      alignas(inotify_event) char buffer[1 << 16];
      for (;;)
      {
        const ssize_t n = read(m_Queue, buffer, sizeof buffer);
        if (n <= 0)
          break;
        for (char* p = buffer; p < buffer + n;)
        {
          const auto* event = reinterpret_cast<const inotify_event*>(p);
          if (event->mask & IN_Q_OVERFLOW)
            paths.emplace_back("(more files than the queue holds)");
          else if (!(event->mask & IN_ISDIR) && event->len > 0)
            paths.push_back(m_Folders[event->wd] + "/" + event->name);
          p += sizeof(inotify_event) + event->len;
        }
      }
      return paths;
    }

  private:
    int m_Queue;
    std::map<int, std::string> m_Folders;
  };
}

int main(int argc, char** argv)
{
  if (argc < 2)
  {
    std::cerr << "usage: ItkPlainRead <image.nrrd|.nhdr|.mha|.mhd> [--watch <folder>]...\n";
    return 2;
  }
  const std::string path = argv[1];
  std::vector<std::string> folders = {FolderOf(Absolute(path)), Absolute(".")};
  for (int i = 2; i + 1 < argc; i += 2)
    if (std::string(argv[i]) == "--watch")
      folders.push_back(argv[i + 1]);
  // Watching a folder twice gives its first watch again.
  OpenedFiles opened(folders);

  const auto ends = [&](const std::string& suffix) {
    return path.size() >= suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
  };
  itk::ImageIOBase::Pointer io;
  if (ends(".nrrd") || ends(".nhdr"))
    io = itk::NrrdImageIO::New();
  else
    io = itk::MetaImageIO::New();
  try
  {
    io->SetFileName(path);
    io->ReadImageInformation();
    const unsigned int n = io->GetNumberOfDimensions();
    itk::ImageIORegion region(n);
    for (unsigned int i = 0; i < n; ++i)
    {
      region.SetIndex(i, 0);
      region.SetSize(i, io->GetDimensions(i));
    }
    io->SetIORegion(region);
    std::vector<unsigned char> buffer(io->GetImageSizeInBytes(), 0xA5);
    io->Read(buffer.data());
    std::printf("voxels %zu ", buffer.size());
    for (unsigned char byte : buffer)
      std::printf("%02x", byte);
    std::printf("\n");
    // The first three axes, as an image of three dimensions takes them: spacings, origin and
    // the columns of the direction; an axis the image lacks has spacing 1, origin 0 and its
    // unit vector.
    const unsigned int spatial = n < 3 ? n : 3;
    std::printf("geometry");
    for (unsigned int c = 0; c < 3; ++c)
      std::printf(" %.17g", c < spatial ? io->GetSpacing(c) : 1.0);
    for (unsigned int c = 0; c < 3; ++c)
      std::printf(" %.17g", c < spatial ? io->GetOrigin(c) : 0.0);
    for (unsigned int c = 0; c < 3; ++c)
    {
      const auto column = c < spatial ? io->GetDirection(c) : std::vector<double>();
      for (unsigned int r = 0; r < 3; ++r)
        std::printf(" %.17g", r < spatial && r < column.size() ? column[r] : r == c ? 1.0 : 0.0);
    }
    std::printf("\n");
  }
  catch (const itk::ExceptionObject& e)
  {
    std::string text = e.GetDescription();
    for (char& c : text)
      if (c == '\n')
        c = ' ';
    std::printf("error %s\n", text.c_str());
  }
  const std::string header = Absolute(path);
  for (const auto& file : opened.Take())
    if (file != header)
      std::printf("opened %s\n", file.c_str());
  return 0;
}
