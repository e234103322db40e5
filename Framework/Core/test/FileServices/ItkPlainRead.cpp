// Reads an image with nothing but ITK's own NRRD or MetaImage IO and prints what it gives:
// "voxels <count of bytes> <the bytes in hex>" or "error <the toolkit's message>".
#include <itkMetaImageIO.h>
#include <itkNrrdImageIO.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
  if (argc != 2)
  {
    std::cerr << "usage: ItkPlainRead <image.nrrd|.nhdr|.mha|.mhd>\n";
    return 2;
  }
  const std::string path = argv[1];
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
  }
  catch (const itk::ExceptionObject& e)
  {
    std::string text = e.GetDescription();
    for (char& c : text)
      if (c == '\n')
        c = ' ';
    std::printf("error %s\n", text.c_str());
  }
  return 0;
}
