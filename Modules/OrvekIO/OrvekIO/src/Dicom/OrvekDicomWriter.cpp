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

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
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

      // A pipe the toolkit writes into by a path while a thread writes what comes out of it into
      // the file: the DICOM library ends the program when its own file stream fails (a full
      // disk). After a failed write the thread drains the pipe on, discarding, so that the
      // toolkit is never blocked; the error is told once the toolkit is done.
      class PipeToFile
      {
      public:
        // Creates the file (throws naming it when it cannot be made), then the pipe and the
        // thread.
        explicit PipeToFile(const std::string& location) : m_Location(location)
        {
          m_File = open(location.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
          if (m_File < 0)
            Refuse(errno);
          if (pipe2(m_Ends, O_CLOEXEC) != 0)
          {
            const int error = errno;
            Discard();
            mitkThrow() << "Could not write \"" << location << "\": no pipe can be made (" << std::strerror(error) << ")";
          }
          try
          {
            m_Drain = std::thread([this] { Drain(); });
          }
          catch (...)
          {
            close(m_Ends[0]);
            close(m_Ends[1]);
            Discard();
            throw;
          }
        }

        // A file that was not kept is removed; errno stays as it was.
        ~PipeToFile()
        {
          const int error = errno;
          Finish();
          if (!m_Kept)
            Remove();
          errno = error;
        }

        PipeToFile(const PipeToFile&) = delete;
        PipeToFile& operator=(const PipeToFile&) = delete;

        std::string Path() const { return "/proc/self/fd/" + std::to_string(m_Ends[1]); }

        // Waits until every writer closed the pipe and the thread wrote all of it, and closes
        // the file; keeps it when it was written whole, else throws naming it with errno set to
        // the system's reason.
        void Keep()
        {
          if (const int error = Finish())
          {
            Remove();
            Refuse(error);
          }
          m_Kept = true;
        }

      private:
        // The error that kept the file from being written whole; 0 when none.
        int Finish()
        {
          if (m_Ends[1] >= 0)
            close(m_Ends[1]);
          m_Ends[1] = -1;
          if (m_Drain.joinable())
            m_Drain.join();
          if (m_Ends[0] >= 0)
            close(m_Ends[0]);
          m_Ends[0] = -1;
          if (m_File >= 0 && close(m_File) != 0 && !m_Error)
            m_Error = errno;
          m_File = -1;
          return m_Error;
        }

        void Discard()
        {
          close(m_File);
          m_File = -1;
          Remove();
        }

        void Remove()
        {
          if (!m_Removed)
            unlink(m_Location.c_str());
          m_Removed = true;
        }

        [[noreturn]] void Refuse(int error) const
        {
          errno = error;
          mitkThrow() << "Could not write \"" << m_Location << "\": " << std::strerror(error);
        }

        // Runs in the thread: writes what the pipe yields into the file until every writer
        // closed it; the first error of a write is kept (errno is the thread's own).
        void Drain()
        {
          char buffer[1 << 16];
          for (;;)
          {
            const ssize_t got = read(m_Ends[0], buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
              continue;
            if (got < 0 && !m_Error)
              m_Error = errno;
            if (got <= 0)
              return;
            for (ssize_t done = 0; !m_Error && done < got;)
            {
              const ssize_t put = write(m_File, buffer + done, static_cast<std::size_t>(got - done));
              if (put < 0 && errno == EINTR)
                continue;
              if (put <= 0)
                m_Error = put < 0 ? errno : EIO;
              else
                done += put;
            }
          }
        }

        std::string m_Location;
        int m_File = -1;
        int m_Ends[2] = {-1, -1};
        std::thread m_Drain;
        int m_Error = 0;
        bool m_Kept = false;
        bool m_Removed = false;
      };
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
      PipeToFile file(location);
      io->SetFileName(file.Path());

      mitk::ImageReadAccessor accessor(image);
      io->Write(accessor.GetData());
      file.Keep();
    }
  }
}
