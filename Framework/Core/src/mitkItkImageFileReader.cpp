/*
 * Reads NIfTI, NRRD and MetaImage files into an Image through the toolkit IO that the extension
 * selects, after the file checks have passed. Header values are checked and sanitized before the
 * buffer is allocated, and the voxels are then read straight into it. For MetaImage the content
 * check runs on a second thread during the read, and its exception surfaces afterwards through the
 * future. GetConfidenceLevel lets damaged files through as Supported so that DoRead reports them;
 * DoRead turns toolkit and allocation failures into messages that name the path.
 */
#include "mitkItkImageFileReader.h"

#include "mitkImage.h"
#include "mitkException.h"
#include "mitkFilePreflight.h"
#include "mitkFilePreflightImageData.h"
#include "mitkFilePreflightUtil.h"
#include "mitkLocaleSwitch.h"
#include "mitkLog.h"

#include <itkImageIOBase.h>
#include <itkMetaImageIO.h>
#include <itkNiftiImageIO.h>
#include <itkNrrdImageIO.h>

#include <cmath>
#include <future>
#include <limits>

namespace mitk
{
  namespace
  {
    // Determinant of a row-major 3x3 matrix.
    double Determinant(const double m[9])
    {
      return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
             m[2] * (m[3] * m[7] - m[4] * m[6]);
    }

    // The toolkit's IO of the format the extension names, which the check read; null for
    // another extension. The IO factory is not asked: the first IO that claims a file may read
    // another one (the NIfTI IO reads "x.nrrd.nii" when asked for "x.nrrd").
    itk::ImageIOBase::Pointer ImageIOFor(const std::string& path)
    {
      using FilePreflight::EndsWithNoCase;
      itk::ImageIOBase::Pointer io;
      if (EndsWithNoCase(path, ".nii") || EndsWithNoCase(path, ".nii.gz"))
        io = itk::NiftiImageIO::New();
      else if (FilePreflight::IsNrrdPath(path))
        io = itk::NrrdImageIO::New();
      else if (FilePreflight::IsMetaImagePath(path))
        io = itk::MetaImageIO::New();
      // A matching extension alone is not enough: the IO must also accept the file.
      if (io && !io->CanReadFile(path.c_str()))
        io = nullptr;
      return io;
    }

    // The toolkit reads damaged MetaImage contents (compressed streams, text numbers) safely,
    // but loads them without a word: they are checked beside its read (which takes as long),
    // and the image is refused after it. Everything else, and whatever could make the toolkit
    // hang, crash or leak, is checked before it sees the file.
    std::future<void> CheckBeforeAndBeside(const std::string& path)
    {
      // Other formats are checked whole before the read, and the empty future tells ReadImage
      // there is nothing to wait for.
      if (!FilePreflight::IsMetaImagePath(path))
      {
        FilePreflight::CheckFile(path);
        return {};
      }
      FilePreflight::ImageData data = FilePreflight::DescribeImageData(path);
      FilePreflight::CheckImageDataBeforeRead(data);
      // The data are moved into the task, so they outlive this function; an exception from the
      // check is kept in the future.
      return std::async(std::launch::async,
                        [data = std::move(data)] { FilePreflight::CheckImageDataContent(data); });
    }

    Image::Pointer ReadImage(const std::string& path)
    {
      // A future from std::async waits in its destructor, so a throw below still waits for the
      // side check to end.
      std::future<void> beside = CheckBeforeAndBeside(path);
      itk::ImageIOBase::Pointer io = ImageIOFor(path);
      if (!io)
        mitkThrow() << "Could not read \"" << path << "\": no image reader accepts the file";
      io->SetFileName(path);
      io->ReadImageInformation();

      const unsigned int n = io->GetNumberOfDimensions();
      if (n < 2 || n > 4)
        mitkThrow() << "Could not read \"" << path << "\": images of " << n << " dimensions are not supported";
      if (io->GetComponentType() == itk::CommonEnums::IOComponent::UNKNOWNCOMPONENTTYPE ||
          io->GetComponentSize() == 0 || io->GetNumberOfComponents() == 0)
        mitkThrow() << "Could not read \"" << path << "\": unsupported pixel type";

      unsigned int dims[4] = {1, 1, 1, 1};
      double voxels = 1;
      // Sizes above unsigned int are refused, and the voxel product is kept in double so it cannot
      // overflow.
      for (unsigned int i = 0; i < n; ++i)
      {
        const auto size = io->GetDimensions(i);
        if (size == 0 || size > std::numeric_limits<unsigned int>::max())
          mitkThrow() << "Could not read \"" << path << "\": invalid size " << size << " along axis " << i;
        dims[i] = static_cast<unsigned int>(size);
        voxels *= size;
      }
      if (n == 4 && dims[3] > FilePreflight::MaxTimeSteps)
        mitkThrow() << "Could not read \"" << path << "\": more than " << FilePreflight::MaxTimeSteps << " time steps";
      const double bytes = voxels * io->GetComponentSize() * io->GetNumberOfComponents();
      // Images above half the ptrdiff_t range are refused before any allocation.
      if (bytes > static_cast<double>(std::numeric_limits<std::ptrdiff_t>::max()) / 2)
        mitkThrow() << "Could not read \"" << path << "\": the image is too large";

      double origin[3] = {0, 0, 0};
      double spacing[3] = {1, 1, 1};
      double direction[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
      // Only spatial axes are taken; a fourth axis's origin, spacing and direction are ignored,
      // and missing direction entries come from the identity.
      const unsigned int spatial = n < 3 ? n : 3;
      for (unsigned int c = 0; c < spatial; ++c)
      {
        origin[c] = io->GetOrigin(c);
        spacing[c] = io->GetSpacing(c);
        const auto column = io->GetDirection(c);
        for (unsigned int r = 0; r < spatial; ++r)
          direction[3 * r + c] = r < column.size() ? column[r] : (r == c ? 1.0 : 0.0);
      }
      for (unsigned int c = 0; c < 3; ++c)
      {
        // !(x > 0) also catches NaN; axes beyond n keep spacing 1.
        if (!(spacing[c] > 0) || !std::isfinite(spacing[c]))
        {
          MITK_WARN << "\"" << path << "\": invalid spacing " << spacing[c] << " along axis " << c << " replaced by 1";
          spacing[c] = 1;
        }
        if (!std::isfinite(origin[c]))
          origin[c] = 0;
      }
      // Also catches a NaN determinant, e.g. two equal direction columns give 0 and are replaced
      // by the identity.
      if (!(std::abs(Determinant(direction)) > 1e-6))
      {
        MITK_WARN << "\"" << path << "\": degenerate axis directions replaced by the identity";
        const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        std::copy(identity, identity + 9, direction);
      }

      const PixelType type(io->GetComponentType(), io->GetPixelType(), io->GetComponentSize(),
                           io->GetNumberOfComponents());
      auto image = Image::New();
      image->InitializeByItkLayout(type, n, dims, origin, spacing, direction);
      // A mismatch throws before Read writes into the buffer.
      if (image->GetBufferSizeInBytes() != static_cast<std::size_t>(io->GetImageSizeInBytes()))
        mitkThrow() << "Could not read \"" << path << "\": unexpected pixel buffer size";

      // The region covers the whole image.
      itk::ImageIORegion region(n);
      for (unsigned int i = 0; i < n; ++i)
      {
        region.SetIndex(i, 0);
        region.SetSize(i, dims[i]);
      }
      io->SetIORegion(region);
      io->Read(image->GetData());
      if (beside.valid())
        beside.get();
      return image;
    }
  }

  ItkImageFileReader::ItkImageFileReader(const CustomMimeType& mimeType, const std::string& description)
    : AbstractFileReader(mimeType, description)
  {
  }

  ItkImageFileReader::ItkImageFileReader(const ItkImageFileReader& other) = default;
  ItkImageFileReader::~ItkImageFileReader() = default;
  ItkImageFileReader* ItkImageFileReader::Clone() const { return new ItkImageFileReader(*this); }

  IFileIO::ConfidenceLevel ItkImageFileReader::GetConfidenceLevel() const
  {
    // An extension the base reader rejects short-circuits without touching the file.
    if (AbstractFileReader::GetConfidenceLevel() == Unsupported)
      return Unsupported;
    LocaleSwitch localeSwitch("C");
    try
    {
      // The toolkit reads only the header here; the data are checked before they are read.
      FilePreflight::CheckFile(GetInputLocation(), FilePreflight::CompressedData::Skip);
    }
    catch (const Exception&)
    {
      // Damaged: reading it reports what is wrong; the toolkit never sees it.
      return Supported;
    }
    try
    {
      // Any failure while choosing the IO counts as Unsupported.
      return ImageIOFor(GetInputLocation()) ? Supported : Unsupported;
    }
    catch (...)
    {
      return Unsupported;
    }
  }

  // Exceptions of the framework's own type pass through unchanged; toolkit errors and failed
  // allocations are rethrown naming the path; other exception types are not caught here.
  std::vector<itk::SmartPointer<BaseData>> ItkImageFileReader::DoRead()
  {
    LocaleSwitch localeSwitch("C");
    const std::string path = GetInputLocation();
    try
    {
      return {ReadImage(path).GetPointer()};
    }
    catch (const Exception&)
    {
      throw;
    }
    catch (const itk::ExceptionObject& e)
    {
      mitkThrow() << "Could not read \"" << path << "\": " << e.GetDescription();
    }
    catch (const std::bad_alloc&)
    {
      mitkThrow() << "Could not read \"" << path << "\": not enough memory for the image";
    }
  }
}
