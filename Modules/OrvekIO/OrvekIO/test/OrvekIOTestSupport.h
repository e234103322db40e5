#pragma once

#include <mitkException.h>
#include <mitkFileReaderRegistry.h>
#include <mitkFileWriterRegistry.h>
#include <mitkIOMimeTypes.h>
#include <mitkIOUtil.h>
#include <mitkLog.h>
#include <mitkRuntimeModuleLoader.h>
#include <mitkTestingGeometry.h>

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace OrvekIOTest
{
  inline std::string MimeName(const char* suffix) { return mitk::IOMimeTypes::DEFAULT_BASE_NAME() + suffix; }

  inline std::string ReadFile(const std::string& path)
  {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  inline void WriteFile(const std::string& path, const std::string& content)
  {
    std::ofstream(path, std::ios::binary) << content;
  }

  // True when a captured message contains the text.
  inline bool Logged(const mitk::ScopedLogCapture& log, const std::string& text)
  {
    for (const auto& line : log.Lines())
      if (line.find(text) != std::string::npos)
        return true;
    return false;
  }

  inline std::string NumericLocale() { return std::setlocale(LC_NUMERIC, nullptr); }

  // Opening the file fails with a message that names it and holds the text.
  inline void ExpectOpenFails(const std::string& path, const std::string& text)
  {
    try
    {
      mitk::IOUtil::Load(path);
      ADD_FAILURE() << "no exception";
    }
    catch (const mitk::Exception& e)
    {
      EXPECT_NE(std::string(e.what()).find(text), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
  }

  // The module loaded at run time as the framework loads it, and a private folder per test.
  class ModuleTest : public ::testing::Test
  {
  protected:
    void SetUp() override
    {
      mitk::RuntimeModuleLoader::SetModuleNames({"OrvekIO"});
      mitk::RuntimeModuleLoader::LoadFileServiceModules();
      std::random_device device;
      m_Dir = std::filesystem::temp_directory_path() /
              ("axonel-orvekio-" + std::to_string(device()) + std::to_string(device()));
      std::filesystem::create_directories(m_Dir);
    }

    void TearDown() override
    {
      std::error_code error;
      std::filesystem::remove_all(m_Dir, error);
    }

    std::string Path(const std::string& name) const { return (m_Dir / name).string(); }

    // A clone of the module's reader for the mime type (owned by m_Readers), input set.
    mitk::IFileReader* ReaderFor(const std::string& mimeName, const std::string& input)
    {
      const auto type = mitk::FileReaderRegistry::GetMimeTypeForName(mimeName);
      const auto references = mitk::FileReaderRegistry::GetReferences(type);
      if (references.empty())
        return nullptr;
      mitk::IFileReader* reader = m_Readers.GetReader(references.front());
      reader->SetInput(input);
      return reader;
    }

    // A clone of the module's writer of the mime type for the data (owned by m_Writers).
    mitk::IFileWriter* WriterFor(const mitk::BaseData* data, const std::string& mimeName)
    {
      const auto references = mitk::FileWriterRegistry::GetReferences(data, mimeName);
      if (references.empty())
        return nullptr;
      mitk::IFileWriter* writer = m_Writers.GetWriter(references.front());
      writer->SetInput(data);
      return writer;
    }

    std::filesystem::path m_Dir;
    mitk::FileReaderRegistry m_Readers;
    mitk::FileWriterRegistry m_Writers;
  };
}
