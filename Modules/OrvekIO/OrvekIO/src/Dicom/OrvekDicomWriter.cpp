#include "Dicom/OrvekDicomWriter.h"

#include "OrvekIOMimeTypes.h"

#include <mitkException.h>
#include <mitkImage.h>
#include <mitkImageReadAccessor.h>
#include <mitkLog.h>

#include <itkGDCMImageIO.h>
#include <itkImageIOBase.h>
#include <itkImageIOFactory.h>
#include <itkMetaDataObject.h>

namespace Orvek
{
  namespace IO
  {
    namespace
    {
      const char* const SopClassTag = "0008|0016";
      const char* const MRImageStorage = "1.2.840.10008.5.1.4.1.1.4";

      // The toolkit's component type, or unknown for types past double.
      itk::IOComponentEnum ComponentTypeOf(const mitk::PixelType& type)
      {
        const auto component = type.GetComponentType();
        return static_cast<int>(component) <= static_cast<int>(itk::IOComponentEnum::DOUBLE)
                 ? component
                 : itk::IOComponentEnum::UNKNOWNCOMPONENTTYPE;
      }

      // Lossless JPEG for 8- and 16-bit components; the toolkit's default (JPEG 2000) corrupts
      // memory with this platform's DICOM library, and 32-bit components do not compress.
      void ChooseCompression(itk::ImageIOBase* io, const mitk::PixelType& type)
      {
        auto* gdcm = dynamic_cast<itk::GDCMImageIO*>(io);
        if (!gdcm)
        {
          io->UseCompressionOn();
          return;
        }
        gdcm->SetCompressionType(itk::GDCMImageIO::CompressionEnum::JPEG);
        gdcm->SetUseCompression(type.GetBitsPerComponent() <= 16);
      }
    }

    DicomWriter::DicomWriter() : mitk::AbstractFileWriter("Image", GetDicomMimeType(), GetDicomDescription())
    {
      RegisterService();
    }

    DicomWriter::DicomWriter(const DicomWriter& other) : mitk::AbstractFileWriter(other) {}
    DicomWriter::~DicomWriter() = default;
    DicomWriter* DicomWriter::Clone() const { return new DicomWriter(*this); }

    void DicomWriter::Write()
    {
      const std::string location = GetOutputLocation();
      MITK_INFO << "Writing image: " << location << "\n";

      const auto* image = dynamic_cast<const mitk::Image*>(GetInput());
      if (!image || !image->IsInitialized())
        mitkThrow() << "Cannot export " << location << " as DICOM: there is no image to write";
      const unsigned int dimension = image->GetDimension();
      if (dimension < 2 || dimension > 3)
        mitkThrow() << "Cannot export " << location << " as DICOM: images of " << dimension
                    << " dimensions are not supported (2 or 3 only)";
      const mitk::PixelType pixelType = image->GetPixelType(0);
      if (pixelType.IsFloatingPoint())
        mitkThrow() << "Cannot export " << location << " as DICOM: floating-point pixels ("
                    << pixelType.GetComponentTypeAsString() << ") are not supported";

      itk::ImageIOBase::Pointer io =
        itk::ImageIOFactory::CreateImageIO(location.c_str(), itk::CommonEnums::IOFileMode::WriteMode);
      if (!io)
      {
        MITK_ERROR << "Error: Could not create itkImageIO via factory for file " << location;
        mitkThrow() << "Error: Could not create itkImageIO via factory for file " << location;
      }

      const mitk::BaseGeometry* geometry = image->GetGeometry(0);
      const mitk::Vector3D spacing = geometry->GetSpacing();
      const mitk::Point3D origin = geometry->GetOrigin();
      const mitk::Matrix3D matrix = geometry->GetMatrix();

      io->SetNumberOfDimensions(dimension);
      io->SetPixelType(pixelType.GetPixelType());
      io->SetComponentType(ComponentTypeOf(pixelType));
      io->SetNumberOfComponents(static_cast<unsigned int>(pixelType.GetNumberOfComponents()));

      itk::ImageIORegion region(dimension);
      for (unsigned int j = 0; j < dimension; ++j)
      {
        io->SetDimensions(j, image->GetDimension(j));
        io->SetSpacing(j, spacing[j]);
        io->SetOrigin(j, origin[j]);
        // The geometry's scaled axis as a unit direction.
        vnl_vector<double> direction(dimension);
        for (unsigned int i = 0; i < dimension; ++i)
          direction[i] = matrix[i][j] / spacing[j];
        io->SetDirection(j, direction);
        region.SetSize(j, image->GetDimension(j));
        region.SetIndex(j, 0);
      }

      itk::EncapsulateMetaData<std::string>(io->GetMetaDataDictionary(), SopClassTag, MRImageStorage);
      ChooseCompression(io, pixelType);
      io->SetIORegion(region);
      io->SetFileName(location);

      mitk::ImageReadAccessor accessor(image);
      io->Write(accessor.GetData());
    }
  }
}
