/*
 * Reader that turns a 4-D unsigned-char NIfTI series, whose fourth axis holds the three colour
 * channels, into a single 3-D RGB image. GetConfidenceLevel probes the file header through ITK
 * after a structure check. DoRead loads the whole series with the framework's NIfTI reader, checks
 * its shape and pixel type, and interleaves the first three time steps into RGB voxels. Both
 * methods read GetInputLocation, so the input must be set before either is called.
 */
#include "RGBNiftiReader/OrvekRGBNiftiFileReader.h"

#include "OrvekIOMimeTypes.h"

#include <mitkPropertyKeys.h>
#include <mitkException.h>
#include <mitkFilePreflight.h>
#include <mitkFileReaderRegistry.h>
#include <mitkIOMimeTypes.h>
#include <mitkImage.h>
#include <mitkLocaleSwitch.h>
#include <mitkLog.h>
#include <mitkProperties.h>

#include <itkImageIOBase.h>
#include <itkImageIOFactory.h>

#include <usGetModuleContext.h>

namespace Orvek
{
  namespace IO
  {
    namespace
    {
      // The whole 4-D image through the framework's own NIfTI reader (which refuses truncated
      // files); a failure is logged and gives null.
      mitk::Image::Pointer ReadNifti(const std::string& path)
      {
        try
        {
          us::ModuleContext* context = us::GetModuleContext();
          const mitk::MimeType nifti =
            mitk::FileReaderRegistry::GetMimeTypeForName(mitk::IOMimeTypes::NIFTI_MIMETYPE_NAME(), context);
          const auto references = mitk::FileReaderRegistry::GetReferences(nifti, context);
          mitk::FileReaderRegistry registry;
          // An empty reference list gives null instead of throwing, so a missing reader is
          // reported through the same log-and-return-null path.
          mitk::IFileReader* reader = references.empty() ? nullptr : registry.GetReader(references.front(), context);
          if (!reader)
            mitkThrow() << "no NIfTI image reader is registered";
          reader->SetInput(path);
          const auto result = reader->Read();
          auto* image = result.empty() ? nullptr : dynamic_cast<mitk::Image*>(result.front().GetPointer());
          if (!image)
            mitkThrow() << "the file holds no image";
          return image;
        }
        catch (const std::exception& e)
        {
          MITK_ERROR << "Failed to read file: " << e.what();
          return nullptr;
        }
      }
    }

    RGBNiftiFileReader::RGBNiftiFileReader()
      : mitk::AbstractFileReader(GetRGBNiftiImageMimeType(), GetRGBNiftiImageDescription())
    {
      SetDescription("4D NIfTI as RGB image");
      SetRanking(1000);
      RegisterService();
    }

    RGBNiftiFileReader::RGBNiftiFileReader(const RGBNiftiFileReader& other) : mitk::AbstractFileReader(other) {}
    RGBNiftiFileReader::~RGBNiftiFileReader() = default;
    RGBNiftiFileReader* RGBNiftiFileReader::Clone() const { return new RGBNiftiFileReader(*this); }

    mitk::IFileIO::ConfidenceLevel RGBNiftiFileReader::GetConfidenceLevel() const
    {
      const std::string path = GetInputLocation();
      if (path.empty())
        return Unsupported;
      try
      {
        // ITK's NIfTI reader sees only files the structure check let through (a non-finite
        // orientation aborts it); the framework's NIfTI reader reports the damage.
        mitk::LocaleSwitch localeSwitch("C");
        mitk::FilePreflight::CheckNifti(path, mitk::FilePreflight::CompressedData::Skip);
        itk::ImageIOBase::Pointer io =
          itk::ImageIOFactory::CreateImageIO(path.c_str(), itk::CommonEnums::IOFileMode::ReadMode);
        if (!io)
          return Unsupported;
        io->SetFileName(path);
        io->ReadImageInformation();
        // Only a fourth axis of exactly 3 with unsigned-char components qualifies. Files in 2-D or
        // 3-D, files with four channels, and any exception from the check or the header read all
        // give Unsupported.
        const bool rgb = io->GetNumberOfDimensions() == 4 && io->GetDimensions(3) == 3 &&
                         io->GetComponentType() == itk::CommonEnums::IOComponent::UCHAR;
        // Below the ordinary image reader: opened by default, the file stays the 4-D series
        // whose RGB view the data manager toggles; a 3-D RGB image would never be offered it.
        return rgb ? PartiallySupported : Unsupported;
      }
      catch (...)
      {
        return Unsupported;
      }
    }

    std::vector<itk::SmartPointer<mitk::BaseData>> RGBNiftiFileReader::DoRead()
    {
      const std::string path = GetInputLocation();
      if (path.empty())
      {
        MITK_ERROR << "RGBNiftiFileReader: empty input filename";
        return {};
      }
      mitk::Image::Pointer series = ReadNifti(path);
      if (!series)
        return {};
      // DoRead accepts a fourth axis of 3 or more, which is wider than the confidence check
      // allows; time steps after the third are not copied.
      if (series->GetDimension() < 4 || series->GetDimension(3) < 3)
      {
        MITK_INFO << "t smaller than 3.\n";
        mitkThrow() << "Not an RGB NIfTI";
      }
      if (series->GetPixelType() != mitk::MakeScalarPixelType<unsigned char>())
        mitkThrow() << "Not an RGB NIfTI: the pixels are " << series->GetPixelType().GetTypeAsString()
                    << ", not unsigned char";

      // The output keeps the first three axes of the series and gets a buffer of its own.
      const unsigned int dims[3] = {series->GetDimension(0), series->GetDimension(1), series->GetDimension(2)};
      auto rgb = mitk::Image::New();
      rgb->Initialize(mitk::MakePixelType<itk::RGBPixel<unsigned char>>(), 3, dims);
      const std::size_t voxels = rgb->GetNumberOfVoxelsPerVolume();
      const auto* in = static_cast<const unsigned char*>(series->GetData());
      auto* out = static_cast<unsigned char*>(rgb->GetData());
      // The series stores each channel as a whole volume, one after another, while the RGB image
      // interleaves them per voxel. With 2 voxels, the input r0 r1 g0 g1 b0 b1 becomes r0 g0 b0 r1
      // g1 b1.
      for (std::size_t v = 0; v < voxels; ++v)
        for (std::size_t c = 0; c < 3; ++c)
          out[3 * v + c] = in[c * voxels + v];

      // Copies the geometry of the first time step so that the RGB image sits where the series
      // did.
      rgb->SetClonedGeometry(series->GetGeometry(0));
      // The new image is marked non-binary explicitly.
      rgb->SetProperty(mitk::PropertyKeys::Binary, mitk::BoolProperty::New(false));
      return {rgb.GetPointer()};
    }
  }
}
