#pragma once

#include "mitkAbstractFileReader.h"
#include "mitkAbstractFileWriter.h"
#include "mitkImage.h"
#include "mitkRuntimeModuleLoader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace mitk
{
  namespace test
  {
    // A private temporary folder per test; file services start without the product's
    // run-time modules.
    class FileServiceTest : public ::testing::Test
    {
    protected:
      void SetUp() override;
      void TearDown() override;
      std::string Path(const std::string& name) const { return (m_Dir / name).string(); }
      std::filesystem::path m_Dir;
    };

    std::string ReadFile(const std::string& path);
    void WriteFile(const std::string& path, const std::string& content);

    // A reader whose confidence, ranking and result the test chooses. DoRead returns one
    // empty surface whose data property "reader" holds the reader's name.
    class ConfigurableReader : public AbstractFileReader
    {
    public:
      ConfigurableReader(const CustomMimeType& type, const std::string& name, ConfidenceLevel confidence, int ranking);
      ConfidenceLevel GetConfidenceLevel() const override { return m_Confidence; }
      std::function<void()> onRead;  // may throw

    protected:
      ConfigurableReader(const ConfigurableReader& other) = default;
      std::vector<itk::SmartPointer<BaseData>> DoRead() override;
      ConfigurableReader* Clone() const override { return new ConfigurableReader(*this); }

    private:
      std::string m_Name;
      ConfidenceLevel m_Confidence;
    };

    // A writer for the data type that writes "partial" to the output location and then
    // throws, or succeeds writing the given text.
    class ConfigurableWriter : public AbstractFileWriter
    {
    public:
      ConfigurableWriter(const std::string& dataType, const CustomMimeType& type, bool fail, int ranking = 0);
      void Write() override;
      std::function<void(const std::string& location)> onWrite;  // runs once the file is written

    protected:
      ConfigurableWriter(const ConfigurableWriter& other) = default;
      ConfigurableWriter* Clone() const override { return new ConfigurableWriter(*this); }

    private:
      bool m_Fail;
    };

    CustomMimeType MakeMimeType(const std::string& suffix, std::initializer_list<const char*> extensions);

    // A 3-D image of the pixel type with value(x, y, z, t) at each voxel.
    template <typename T>
    Image::Pointer MakeImage(unsigned int dimension, const unsigned int* dims)
    {
      auto image = Image::New();
      image->Initialize(MakeScalarPixelType<T>(), dimension, dims);
      T* data = static_cast<T*>(image->GetData());
      const std::size_t count = image->GetBufferSizeInBytes() / sizeof(T);
      for (std::size_t i = 0; i < count; ++i)
        data[i] = static_cast<T>((i * 7) % 251) - static_cast<T>(std::is_signed_v<T> ? 100 : 0);
      return image;
    }

    ::testing::AssertionResult SameVoxels(const Image* a, const Image* b);
    ::testing::AssertionResult SameGeometry(const BaseGeometry* a, const BaseGeometry* b, double tolerance = 1e-4);
  }
}
