/*
 * Shared test support. TractIOTest::SetUp loads the module, makes a temporary folder and a
 * storage, and publishes the storage; TearDown undoes this. The fiber helpers build three test
 * fibers, read fibers back out of any data and compare fibers within a tolerance.
 */
#pragma once
// The TractIO module loaded at run time for the tests, a private folder per test and a
// published data storage.

#include "FormatTestSupport.h"

#include <DataStorageSingleton.h>
#include <mitkDataStorage.h>
#include <mitkFilteredFiberBundle.h>
#include <mitkIOUtil.h>
#include <mitkRuntimeModuleLoader.h>

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <string>

namespace TractIOTest
{
  inline void LoadTractIO()
  {
    // The module name must be set before LoadFileServiceModules loads it.
    mitk::RuntimeModuleLoader::SetModuleNames({"TractIO"});
    mitk::RuntimeModuleLoader::LoadFileServiceModules();
  }

  // For example, ".cnf" becomes "application/vnd.mitk.cnf".
  inline std::string MimeTypeName(const std::string& suffix) { return "application/vnd.mitk" + suffix; }

  class TractIOTest : public ::testing::Test
  {
  protected:
    void SetUp() override
    {
      LoadTractIO();
      m_Dir = TestFibers::TempDir("tractio");
      m_Storage = mitk::DataStorage::New();
      DataStorageSingleton::dataStorage = m_Storage;
    }
    // Unpublishes the storage first. The error_code overload keeps a failed removal from throwing
    // during teardown.
    void TearDown() override
    {
      DataStorageSingleton::dataStorage = nullptr;
      std::error_code error;
      std::filesystem::remove_all(m_Dir, error);
    }
    // Only builds the path, e.g. m_Dir + "/fibers.mitk"; it creates nothing.
    std::string Path(const std::string& name) const { return m_Dir + "/" + name; }

    std::string m_Dir;
    mitk::DataStorage::Pointer m_Storage;
  };

  // A filtered bundle over the fibers.
  inline mitk::FilteredFiberBundle::Pointer MakeBundle(const std::vector<TestFibers::Fiber>& fibers)
  {
    return mitk::FilteredFiberBundle::New(TestFibers::Make(fibers));
  }

  inline std::vector<TestFibers::Fiber> ThreeFibers()
  {
    using TestFibers::Line;
    return {Line({0, 0, 0}, {1, 0, 0}, 5), Line({0, 2, 1}, {0.5, 0.5, 0}, 8), Line({-3, 1, 4}, {0, 0, 1.5}, 3)};
  }

  inline std::vector<TestFibers::Fiber> FibersOf(const mitk::BaseData* data)
  {
    auto* bundle = dynamic_cast<const mitk::FiberBundle*>(data);
    // Null or non-bundle data gives no fibers, which SameFibers then reports as a count mismatch.
    return bundle ? TestFibers::Read(bundle->GetFiberPolyData()) : std::vector<TestFibers::Fiber>();
  }

  // Compares the fiber counts, then each fiber's point count, then every axis against an absolute
  // tolerance, and reports the first difference found; a tolerance of 0 requires equal values.
  inline ::testing::AssertionResult SameFibers(const std::vector<TestFibers::Fiber>& a,
                                               const std::vector<TestFibers::Fiber>& b, double tolerance = 1e-4)
  {
    if (a.size() != b.size())
      return ::testing::AssertionFailure() << a.size() << " fibers against " << b.size();
    for (size_t i = 0; i < a.size(); ++i)
    {
      if (a[i].size() != b[i].size())
        return ::testing::AssertionFailure() << "fiber " << i << ": " << a[i].size() << " points against " << b[i].size();
      for (size_t j = 0; j < a[i].size(); ++j)
        for (int k = 0; k < 3; ++k)
          if (std::abs(a[i][j][k] - b[i][j][k]) > tolerance)
            return ::testing::AssertionFailure() << "fiber " << i << " point " << j << " axis " << k << ": "
                                                 << a[i][j][k] << " against " << b[i][j][k];
    }
    return ::testing::AssertionSuccess();
  }

  // Passing nullptr only queries LC_NUMERIC without changing it; a null answer becomes "".
  inline std::string CurrentNumericLocale()
  {
    const char* name = std::setlocale(LC_NUMERIC, nullptr);
    return name ? name : "";
  }
}
