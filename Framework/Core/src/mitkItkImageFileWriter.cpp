#include "mitkItkImageFileWriter.h"

#include "mitkImage.h"
#include "mitkException.h"
#include "mitkFilePreflight.h"
#include "mitkFullDisk.h"
#include "mitkFileReplacement.h"
#include "mitkLocaleSwitch.h"

#include <itkImageIOBase.h>
#include <itkImageIOFactory.h>
#include <itkNrrdImageIO.h>

#include <algorithm>
#include <cerrno>
#include <cctype>

namespace mitk
{
  namespace
  {
    // The toolkit's NIfTI and MetaImage writers only print a message when a write falls
    // short (a full disk), and its NRRD writer says nothing when the last bytes it held fail:
    // what reached the disk is checked as before a read, which tells a cut file or compressed
    // data that do not inflate to the whole image. `written` is errno as the toolkit's write
    // left it: where it says that the disk is full, so does the refusal, and errno stays so.
    void CheckWhole(const std::string& writePath, const std::string& path, int written)
    {
      try
      {
        FilePreflight::CheckFile(writePath);
      }
      catch (const Exception& e)
      {
        if (FullDisk::Is(written))
        {
          errno = written;
          mitkThrow() << "Could not write \"" << path << "\": " << FullDisk::Reason(written);
        }
        const std::string reading = "Could not read \"" + writePath + "\": ";
        std::string reason = e.GetDescription();
        if (reason.compare(0, reading.size(), reading) == 0)
          reason.erase(0, reading.size());
        mitkThrow() << "Could not write \"" << path << "\": the file written is not whole (" << reason
                    << "); the disk may be full";
      }
    }
  }

  ItkImageFileWriter::ItkImageFileWriter(const CustomMimeType& mimeType, const std::string& description)
    : AbstractFileWriter("Image", mimeType, description)
  {
  }

  ItkImageFileWriter::ItkImageFileWriter(const ItkImageFileWriter& other) = default;
  ItkImageFileWriter::~ItkImageFileWriter() = default;
  ItkImageFileWriter* ItkImageFileWriter::Clone() const { return new ItkImageFileWriter(*this); }

  void ItkImageFileWriter::Write()
  {
    const auto* image = dynamic_cast<const Image*>(GetInput());
    const std::string path = GetOutputLocation();
    if (!image || !image->IsInitialized())
      mitkThrow() << "Cannot write \"" << path << "\": the input is not an initialized image";
    const BaseGeometry* geometry = image->GetGeometry(0);
    if (!geometry)
      mitkThrow() << "Cannot write \"" << path << "\": the image has no geometry";

    // The toolkit's writers know their extensions in lower case only: write under that name,
    // then rename.
    std::string writePath = path;
    const std::string extension = GetMimeType() ? GetMimeType()->GetExtension(path) : std::string();
    const std::string actual = path.substr(path.size() - extension.size());
    std::string lower = actual;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower != actual)
      writePath = path.substr(0, path.size() - extension.size()) + lower;

    LocaleSwitch localeSwitch("C");
    try
    {
      itk::ImageIOBase::Pointer io = itk::ImageIOFactory::CreateImageIO(writePath.c_str(), itk::CommonEnums::IOFileMode::WriteMode);
      if (!io)
        mitkThrow() << "Cannot write \"" << path << "\": no image writer for this file name";
      const unsigned int d = image->GetDimension();
      const PixelType& type = image->GetPixelType();
      io->SetNumberOfDimensions(d);
      io->SetPixelType(type.GetPixelType());
      io->SetComponentType(type.GetComponentType());
      io->SetNumberOfComponents(static_cast<unsigned int>(type.GetNumberOfComponents()));

      const Vector3D spacing = geometry->GetSpacing();
      const Point3D origin = geometry->GetOrigin();
      const Matrix3D matrix = geometry->GetIndexToWorldTransform()->GetMatrix();
      itk::ImageIORegion region(d);
      for (unsigned int i = 0; i < d; ++i)
      {
        io->SetDimensions(i, image->GetDimension(i));
        std::vector<double> direction(d, 0.0);
        if (i < 3)
        {
          io->SetSpacing(i, spacing[i]);
          io->SetOrigin(i, origin[i]);
          for (unsigned int r = 0; r < d && r < 3; ++r)
            direction[r] = matrix[r][i] / spacing[i];
        }
        else
        {
          io->SetSpacing(i, 1.0);
          io->SetOrigin(i, 0.0);
          direction[i] = 1.0;
        }
        io->SetDirection(i, direction);
        region.SetIndex(i, 0);
        region.SetSize(i, image->GetDimension(i));
      }
      const std::string name = GetMimeType() ? GetMimeType()->GetName() : std::string();
      io->SetUseCompression(name.find(".nifti") == std::string::npos);
      io->SetFileName(writePath);
      io->SetIORegion(region);
      if (dynamic_cast<itk::NrrdImageIO*>(io.GetPointer()))
        FilePreflight::PrepareNrrdWrite(writePath, io->GetUseCompression());
      errno = 0;
      io->Write(image->GetData());
      CheckWhole(writePath, path, errno);
      if (writePath != path)
        if (const std::string reason = FileReplacement::Replace(writePath, path); !reason.empty())
          mitkThrow() << "Could not write \"" << path << "\": " << reason;
    }
    catch (const Exception&)
    {
      throw;
    }
    catch (const itk::ExceptionObject& e)
    {
      mitkThrow() << "Could not write \"" << path << "\": " << e.GetDescription();
    }
  }
}
