#include "Dicom/OrvekDicomWriter.h"

#include "OrvekIOMimeTypes.h"
#include "OrvekWrittenFile.h"

#include <mitkException.h>
#include <mitkImage.h>
#include <mitkImageReadAccessor.h>
#include <mitkLog.h>

#include <itkGDCMImageIO.h>
#include <itkImageIOBase.h>
#include <itkImageIOFactory.h>
#include <itkMetaDataObject.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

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

      // A pipe the toolkit writes into by a path while a thread collects what it writes: the
      // DICOM library aborts the program when its file stream fails (a full disk), so the
      // file is written here from the collected bytes.
      class PipeCapture
      {
      public:
        PipeCapture()
        {
          if (pipe2(m_Ends, O_CLOEXEC) != 0)
            mitkThrow() << "Could not make a pipe: " << std::strerror(errno);
          try
          {
            m_Reader = std::thread([this] { Collect(); });
          }
          catch (...)
          {
            close(m_Ends[0]);
            close(m_Ends[1]);
            throw;
          }
        }
        ~PipeCapture() { Finish(); }

        std::string Path() const { return "/proc/self/fd/" + std::to_string(m_Ends[1]); }

        // Waits until every writer closed the pipe; false when what they wrote did not fit
        // into memory.
        bool Finish()
        {
          if (m_Ends[1] >= 0)
            close(m_Ends[1]);
          m_Ends[1] = -1;
          if (m_Reader.joinable())
            m_Reader.join();
          if (m_Ends[0] >= 0)
            close(m_Ends[0]);
          m_Ends[0] = -1;
          return !m_Lost;
        }

        const std::string& Bytes() const { return m_Bytes; }

      private:
        void Collect()
        {
          char buffer[1 << 16];
          for (;;)
          {
            const ssize_t got = read(m_Ends[0], buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
              continue;
            if (got <= 0)
              return;
            // Drained on when memory runs out, so that the writer is not blocked.
            if (!m_Lost)
              try
              {
                m_Bytes.append(buffer, static_cast<std::size_t>(got));
              }
              catch (const std::bad_alloc&)
              {
                m_Lost = true;
                std::string().swap(m_Bytes);
              }
          }
        }

        int m_Ends[2] = {-1, -1};
        std::thread m_Reader;
        std::string m_Bytes;
        bool m_Lost = false;
      };

      // Writes the bytes as the file; the reason when it cannot, else "".
      std::string WriteFile(const std::string& location, const std::string& bytes)
      {
        std::FILE* file = std::fopen(location.c_str(), "wb");
        if (!file)
          return std::strerror(errno);
        errno = 0;
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        const int error = CloseWrittenFile(file);
        return error ? std::strerror(error) : "";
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
      PipeCapture capture;
      io->SetFileName(capture.Path());

      mitk::ImageReadAccessor accessor(image);
      io->Write(accessor.GetData());
      if (!capture.Finish())
        mitkThrow() << "Could not write \"" << location << "\": the DICOM file does not fit into memory";
      if (const std::string reason = WriteFile(location, capture.Bytes()); !reason.empty())
        mitkThrow() << "Could not write \"" << location << "\": " << reason;
    }
  }
}
