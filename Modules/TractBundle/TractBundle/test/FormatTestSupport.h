#pragma once
// Files written by nibabel (Debian's python3-nibabel) and what nibabel reads from them.

#include "TestFibers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <OrvekWorkTeam.h>
#include <mitkFiberBundle.h>

#include <vtkCellArray.h>
#include <vtkDataArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

namespace TestFibers
{
  struct Reference
  {
    std::vector<Fiber> fibers; // RAS millimetres
    std::map<std::string, std::vector<std::vector<double>>> scalars;    // per streamline, flattened
    std::map<std::string, std::vector<std::vector<double>>> properties; // per streamline
  };

  inline std::string Quoted(const std::string& s) { return "'" + s + "'"; }

  inline bool RunNibabel(const std::string& args)
  {
    const std::string script = std::string(AXONEL_TEST_SOURCE_DIR) + "/make_nibabel_fixtures.py";
    const std::string command = "/usr/bin/python3 " + Quoted(script) + " " + args + " > /dev/null 2>&1";
    return std::system(command.c_str()) == 0;
  }

  // The fixture folder, written once per build: into a fresh folder that is then renamed, so
  // that test processes running at the same time never see a half-written set.
  inline const std::string& NibabelFixtures()
  {
    static const std::string dir = [] {
      // Named after the generator's state, so that a changed generator writes a new set.
      const std::string script = std::string(AXONEL_TEST_SOURCE_DIR) + "/make_nibabel_fixtures.py";
      const auto stamp = std::filesystem::last_write_time(script).time_since_epoch().count();
      const std::filesystem::path final = std::filesystem::path(AXONEL_TEST_BINARY_DIR) /
                                          ("nibabel_fixtures_" + std::to_string(std::filesystem::file_size(script)) +
                                           "_" + std::to_string(stamp));
      if (!std::filesystem::exists(final))
      {
        const std::string fresh = TempDir("nibabel");
        if (!RunNibabel(Quoted(fresh)))
          ADD_FAILURE() << "nibabel could not write the fixtures (is python3-nibabel installed?)";
        std::error_code error;
        std::filesystem::rename(fresh, final, error);
        if (error && !std::filesystem::exists(final))
          return fresh;
      }
      return final.string();
    }();
    return dir;
  }

  inline Reference ReadReference(const std::string& refPath)
  {
    Reference ref;
    std::ifstream in(refPath);
    std::string line;
    while (std::getline(in, line))
    {
      std::istringstream s(line);
      std::string first;
      s >> first;
      if (first == "scalars" || first == "property")
      {
        std::string name;
        size_t k;
        s >> name >> k;
        std::vector<double> values;
        double v;
        while (s >> v)
          values.push_back(v);
        auto& table = first == "scalars" ? ref.scalars[name] : ref.properties[name];
        if (table.size() <= k)
          table.resize(k + 1);
        table[k] = values;
        continue;
      }
      Fiber f(static_cast<size_t>(std::stoi(first)));
      for (auto& p : f)
        s >> p[0] >> p[1] >> p[2];
      ref.fibers.push_back(f);
    }
    return ref;
  }

  // World (LPS) fibers against nibabel's RAS fibers.
  inline void ExpectSameWorldFibers(const std::vector<Fiber>& ours, const std::vector<Fiber>& ras, double tolerance = 1e-4)
  {
    ASSERT_EQ(ours.size(), ras.size());
    for (size_t i = 0; i < ours.size(); ++i)
    {
      ASSERT_EQ(ours[i].size(), ras[i].size()) << "fiber " << i;
      for (size_t j = 0; j < ours[i].size(); ++j)
      {
        EXPECT_NEAR(ours[i][j][0], -ras[i][j][0], tolerance) << "fiber " << i << " point " << j;
        EXPECT_NEAR(ours[i][j][1], -ras[i][j][1], tolerance) << "fiber " << i << " point " << j;
        EXPECT_NEAR(ours[i][j][2], ras[i][j][2], tolerance) << "fiber " << i << " point " << j;
      }
    }
  }

  // Runs f(read) twice: read 0 on the whole work team, read 1 on the calling thread alone.
  template <typename F>
  void OnTeamThenAlone(F&& f)
  {
    for (int read = 0; read < 2; ++read)
    {
      Orvek::Fiber::ScopedHelperLimit limit(read == 0 ? Orvek::Fiber::WorkTeam::Instance().Slots() : 0u);
      f(read);
    }
  }

  // The same bytes in an array's values.
  inline void ExpectSameBytes(vtkDataArray* a, vtkDataArray* b, const char* what)
  {
    ASSERT_NE(a, nullptr) << what;
    ASSERT_NE(b, nullptr) << what;
    ASSERT_EQ(a->GetDataType(), b->GetDataType()) << what;
    ASSERT_EQ(a->GetNumberOfValues(), b->GetNumberOfValues()) << what;
    const size_t bytes = static_cast<size_t>(a->GetNumberOfValues()) * static_cast<size_t>(a->GetDataTypeSize());
    EXPECT_EQ(std::memcmp(a->GetVoidPointer(0), b->GetVoidPointer(0), bytes), 0) << what;
  }

  // The same points and lines, bit for bit and in the same storage.
  inline void ExpectSameFiberArrays(vtkPolyData* a, vtkPolyData* b)
  {
    ExpectSameBytes(a->GetPoints()->GetData(), b->GetPoints()->GetData(), "points");
    ExpectSameBytes(a->GetLines()->GetOffsetsArray(), b->GetLines()->GetOffsetsArray(), "offsets");
    ExpectSameBytes(a->GetLines()->GetConnectivityArray(), b->GetLines()->GetConnectivityArray(), "connectivity");
  }
  // What a reader handed over with its fibers is what the statistics pass computes for them, bit
  // for bit: lengths, their statistics, the bounds and, for fibers coloured by orientation, the
  // colours.
  inline void ExpectMeasuredAsByTheStatisticsPass(mitk::FiberBundle* read, bool orientationColors)
  {
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(read->GetFiberPolyData());
    auto pass = mitk::FiberBundle::New(copy);
    ASSERT_EQ(read->GetNumFibers(), pass->GetNumFibers());
    auto same = [](float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    for (unsigned int i = 0; i < pass->GetNumFibers(); ++i)
      ASSERT_TRUE(same(read->GetFiberLength(static_cast<int>(i)), pass->GetFiberLength(static_cast<int>(i))))
        << "length of fiber " << i << ": " << read->GetFiberLength(static_cast<int>(i)) << " vs "
        << pass->GetFiberLength(static_cast<int>(i));
    EXPECT_TRUE(same(read->GetMinFiberLength(), pass->GetMinFiberLength()));
    EXPECT_TRUE(same(read->GetMaxFiberLength(), pass->GetMaxFiberLength()));
    EXPECT_TRUE(same(read->GetMeanFiberLength(), pass->GetMeanFiberLength()));
    EXPECT_TRUE(same(read->GetMedianFiberLength(), pass->GetMedianFiberLength()));
    EXPECT_TRUE(same(read->GetLengthStDev(), pass->GetLengthStDev()));
    for (int k = 0; k < 6; ++k)
      EXPECT_EQ(read->GetGeometry()->GetBounds()[k], pass->GetGeometry()->GetBounds()[k]) << "bound " << k;
    if (orientationColors)
      ExpectSameBytes(read->GetFiberColors(), pass->GetFiberColors(), "orientation colours");
  }
} // namespace TestFibers
