/*
 * Implements the shared test helpers. The fixture gives each test its own temporary folder and
 * removes it afterwards. Binary file read and write, a mime type builder, a reader and a writer
 * whose outcome the test sets, and gtest predicates comparing two images or two geometries
 * complete the set. The reader and writer clone through their defaulted copy constructors, so the
 * onRead and onWrite callbacks travel with every copy a registry makes.
 */
#include "mitkFileServiceTestHelpers.h"

#include "mitkException.h"
#include "mitkStringProperty.h"
#include "mitkSurface.h"

#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

namespace mitk
{
  namespace test
  {
    void FileServiceTest::SetUp()
    {
      RuntimeModuleLoader::SetModuleNames({});
      std::random_device device;
      // Two random draws are joined into the folder name so tests running side by side are
      // unlikely to share a folder.
      m_Dir = std::filesystem::temp_directory_path() /
              ("mitk-fileservice-test-" + std::to_string(device()) + std::to_string(device()));
      std::filesystem::create_directories(m_Dir);
    }

    void FileServiceTest::TearDown()
    {
      std::error_code error;
      // The error_code overload keeps a failed removal from throwing out of TearDown.
      std::filesystem::remove_all(m_Dir, error);
    }

    std::string ReadFile(const std::string& path)
    {
      // For a missing file nothing is copied, and the result is an empty string.
      std::ifstream in(path, std::ios::binary);
      std::ostringstream ss;
      ss << in.rdbuf();
      return ss.str();
    }

    void WriteFile(const std::string& path, const std::string& content)
    {
      // Creates or truncates the file through a temporary stream; a failure to open is not
      // reported.
      std::ofstream(path, std::ios::binary) << content;
    }

    CustomMimeType MakeMimeType(const std::string& suffix, std::initializer_list<const char*> extensions)
    {
      // The name is the fixed prefix plus the suffix, so "nifti" gives the comment "Test nifti"
      // checked by the tests.
      CustomMimeType type("application/vnd.mitk.test." + suffix);
      type.SetCategory("Test");
      type.SetComment("Test " + suffix);
      for (const char* extension : extensions)
        type.AddExtension(extension);
      return type;
    }

    ConfigurableReader::ConfigurableReader(const CustomMimeType& type, const std::string& name,
                                           ConfidenceLevel confidence, int ranking)
      : AbstractFileReader(type, "Reader " + name), m_Name(name), m_Confidence(confidence)
    {
      SetRanking(ranking);
    }

    std::vector<itk::SmartPointer<BaseData>> ConfigurableReader::DoRead()
    {
      // The callback runs before any data is made, so a throwing callback ends the read with no
      // result.
      if (onRead)
        onRead();
      auto surface = Surface::New();
      surface->SetProperty("reader", StringProperty::New(m_Name));
      return {surface.GetPointer()};
    }

    ConfigurableWriter::ConfigurableWriter(const std::string& dataType, const CustomMimeType& type, bool fail,
                                           int ranking)
      : AbstractFileWriter(dataType, type, fail ? "Failing writer" : "Writer"), m_Fail(fail)
    {
      SetRanking(ranking);
    }

    void ConfigurableWriter::Write()
    {
      // Truncation means whatever was at the output location is replaced, even when the write then
      // fails.
      std::ofstream out(GetOutputLocation(), std::ios::binary | std::ios::trunc);
      if (!out)
        mitkThrow() << "Stream not good.";
      // Leaves "partial" in the file before throwing, so tests can see whether a failed write
      // reached the user's file.
      if (m_Fail)
      {
        out << "partial";
        out.close();
        mitkThrow() << "The test writer failed on purpose writing " << GetOutputLocation();
      }
      out << "written by " << GetDescription();
      out.close();
      // The callback sees the finished, closed file at the location the writer was given.
      if (onWrite)
        onWrite(GetOutputLocation());
    }

    ::testing::AssertionResult SameVoxels(const Image* a, const Image* b)
    {
      if (!a || !b)
        return ::testing::AssertionFailure() << "null image";
      if (a->GetDimension() != b->GetDimension())
        return ::testing::AssertionFailure() << "dimension " << a->GetDimension() << " vs " << b->GetDimension();
      // Compares the first four axis sizes whatever the dimension.
      for (unsigned int i = 0; i < 4; ++i)
        if (a->GetDimension(i) != b->GetDimension(i))
          return ::testing::AssertionFailure() << "size " << i << ": " << a->GetDimension(i) << " vs "
                                               << b->GetDimension(i);
      if (a->GetPixelType() != b->GetPixelType())
        return ::testing::AssertionFailure() << a->GetPixelType().GetTypeAsString() << " vs "
                                             << b->GetPixelType().GetTypeAsString();
      // The pixel type and sizes already match, so both buffers have the length of a's buffer.
      if (std::memcmp(a->GetData(), b->GetData(), a->GetBufferSizeInBytes()) != 0)
        return ::testing::AssertionFailure() << "voxel values differ";
      return ::testing::AssertionSuccess();
    }

    ::testing::AssertionResult SameGeometry(const BaseGeometry* a, const BaseGeometry* b, double tolerance)
    {
      if (!a || !b)
        return ::testing::AssertionFailure() << "null geometry";
      const auto ma = a->GetIndexToWorldTransform()->GetMatrix();
      const auto mb = b->GetIndexToWorldTransform()->GetMatrix();
      // Each of the 3x3 matrix entries and each origin coordinate must agree within the absolute
      // tolerance, 1e-4 by default.
      for (int r = 0; r < 3; ++r)
      {
        for (int c = 0; c < 3; ++c)
          if (std::abs(ma[r][c] - mb[r][c]) > tolerance)
            return ::testing::AssertionFailure() << "matrix (" << r << "," << c << "): " << ma[r][c] << " vs " << mb[r][c];
        if (std::abs(a->GetOrigin()[r] - b->GetOrigin()[r]) > tolerance)
          return ::testing::AssertionFailure() << "origin " << r << ": " << a->GetOrigin()[r] << " vs " << b->GetOrigin()[r];
      }
      return ::testing::AssertionSuccess();
    }
  }
}
