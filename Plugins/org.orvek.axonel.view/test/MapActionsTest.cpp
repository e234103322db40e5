// "Binary image" and "Density image", clicked in the data manager's context menu: which
// streamlines they take, the grid and values of the maps, the nodes they add, and what the user
// is told when they cannot make one.
#include "EntryMenu.h"

#include <OrvekFiberEngineFixture.h>
#include <OrvekFiberTestVolumes.h>
#include <QmitkTestingGTest.h>
#include <QmitkTestingModalScript.h>
#include <OrvekPropertyKeys.h>

#include <mitkImageCast.h>
#include <mitkLevelWindowProperty.h>
#include <mitkLookupTableProperty.h>

#include <itkImage.h>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{
  using QmitkTesting::ModalScript;
  using Nodes = QList<mitk::DataNode::Pointer>;

  // Scans every node in the storage for an exact name; several may match, which is how repeated
  // runs are counted.
  std::vector<mitk::DataNode*> Named(mitk::DataStorage* storage, const std::string& name)
  {
    std::vector<mitk::DataNode*> nodes;
    const auto all = storage->GetAll();
    for (const auto& node : *all)
      if (node->GetName() == name)
        nodes.push_back(node);
    return nodes;
  }

  template <typename T>
  typename itk::Image<T, 3>::Pointer ItkOf(const mitk::DataNode* node)
  {
    typename itk::Image<T, 3>::Pointer image;
    // The dynamic_cast gives null when the node's data is not an mitk::Image.
    mitk::CastToItkImage(dynamic_cast<const mitk::Image*>(node->GetData()), image);
    return image;
  }

  // The engine, an anatomy of 8 x 8 x 8 unit voxels and streamlines through it, and a data
  // manager over the storage.
  class Maps : public OrvekFiberTest::Engine
  {
  protected:
    void SetUp() override
    {
      // The base fixture runs first; the anatomy and bundles are then added to its storage.
      Engine::SetUp();
      m_Anatomy = AddAnatomy();
      // Along x at y = 1 and y = 3, z = 2.
      m_First = Add(OrvekFiberTest::MakeNode(
        OrvekFiberTest::MakeBundle({OrvekFiberTest::Line({0, 1, 2}, {7, 1, 2}, 2), OrvekFiberTest::Line({0, 3, 2}, {7, 3, 2}, 2)}),
        "first"));
      // Along y at x = 5, z = 2: crosses the first bundle's streamline at (5, 1, 2) and (5, 3, 2).
      m_Second = Add(OrvekFiberTest::MakeNode(OrvekFiberTest::MakeBundle({OrvekFiberTest::Line({5, 0, 2}, {5, 7, 2}, 2)}),
                                              "second"));
    }

    bool Click(const Nodes& nodes, const char* entry) { return m_Menu.Click(nodes, entry); }

    // Flattens every point of a node's bundle into coordinate triples, to check that making a map
    // moves none of them.
    std::vector<std::vector<double>> Points(const mitk::DataNode* node)
    {
      std::vector<std::vector<double>> out;
      vtkPoints* points = BundleOf(node)->GetFiberPolyData()->GetPoints();
      for (vtkIdType k = 0; k < points->GetNumberOfPoints(); ++k)
        out.push_back({points->GetPoint(k)[0], points->GetPoint(k)[1], points->GetPoint(k)[2]});
      return out;
    }

    // Built from the base fixture's storage at construction, before SetUp adds any node.
    AxonelViewTest::EntryMenu m_Menu{m_Storage};
    mitk::DataNode::Pointer m_Anatomy, m_First, m_Second;
  };

  TEST_F(Maps, BinaryMapHasTheAnatomysGridAndMarksThePassedVoxels)
  {
    ASSERT_TRUE(Click({m_First}, "Binary image"));
    const auto maps = Named(m_Storage, "Binary Map");
    ASSERT_EQ(maps.size(), 1u);
    mitk::DataNode* map = maps.front();
    const auto* image = dynamic_cast<const mitk::Image*>(map->GetData());
    const auto* anatomy = dynamic_cast<const mitk::Image*>(m_Anatomy->GetData());
    // The map takes the anatomy's dimensions, spacing, origin and direction, not bounds of its own
    // from the streamlines.
    for (int a = 0; a < 3; ++a)
      EXPECT_EQ(image->GetDimension(a), anatomy->GetDimension(a));
    EXPECT_EQ(image->GetGeometry()->GetSpacing(), anatomy->GetGeometry()->GetSpacing());
    EXPECT_EQ(image->GetGeometry()->GetOrigin(), anatomy->GetGeometry()->GetOrigin());
    EXPECT_EQ(image->GetGeometry()->GetMatrix(), anatomy->GetGeometry()->GetMatrix());
    auto values = ItkOf<unsigned char>(map);
    std::set<int> seen;
    std::set<std::vector<long>> marked;
    for (long z = 0; z < 8; ++z)
      for (long y = 0; y < 8; ++y)
        for (long x = 0; x < 8; ++x)
        {
          // Index order is x, y, z, as the loops run.
          const int v = values->GetPixel({{x, y, z}});
          seen.insert(v);
          if (v)
            marked.insert({x, y, z});
        }
    // Only 0 and 1 occur; the marked set must be exactly x 0 to 7 at y 1 and 3, z 2, the two rows
    // of the first bundle.
    EXPECT_EQ(seen, (std::set<int>{0, 1}));
    std::set<std::vector<long>> expected;
    for (long x = 0; x < 8; ++x)
      for (long y : {1L, 3L})
        expected.insert({x, y, 2});
    EXPECT_EQ(marked, expected);

    // Both start opposite to the values expected, so a property that is absent or left unset
    // fails.
    bool binary = false, outline = true;
    EXPECT_TRUE(map->GetBoolProperty("binary", binary) && binary);
    EXPECT_TRUE(map->GetBoolProperty("outline binary", outline) && !outline);
    auto* levelWindow = dynamic_cast<mitk::LevelWindowProperty*>(map->GetProperty("levelwindow"));
    ASSERT_NE(levelWindow, nullptr);
    EXPECT_EQ(levelWindow->GetLevelWindow().GetLowerWindowBound(), 0);
    EXPECT_EQ(levelWindow->GetLevelWindow().GetUpperWindowBound(), 1);
    // The engine files it like any mask.
    EXPECT_EQ(Parent(map), m_Groups.m_ROIs.GetPointer());
    EXPECT_EQ(map->GetProperty("LookupTable"), nullptr) << "a mask is drawn in its colour";

    // A second run adds a second node rather than replacing the first map.
    ASSERT_TRUE(Click({m_First}, "Binary image"));
    EXPECT_EQ(Named(m_Storage, "Binary Map").size(), 2u) << "every run adds a node";
  }

  TEST_F(Maps, DensityCountsMoreWhereStreamlinesCross)
  {
    // Points taken before the click, compared afterwards.
    const auto first = Points(m_First), second = Points(m_Second);
    ASSERT_TRUE(Click({m_First, m_Second}, "Density image"));
    EXPECT_EQ(Points(m_First), first) << "the datasets are left untouched";
    EXPECT_EQ(Points(m_Second), second);
    const auto maps = Named(m_Storage, "Density Map");
    ASSERT_EQ(maps.size(), 1u);
    auto values = ItkOf<float>(maps.front());
    // (5, 1, 2) lies on a first-bundle streamline and on the second bundle; (2, 1, 2) on the first
    // alone; (2, 2, 2) between the rows on neither.
    const float crossed = values->GetPixel({{5, 1, 2}});
    const float single = values->GetPixel({{2, 1, 2}});
    EXPECT_GT(single, 0.0f);
    EXPECT_GT(crossed, single);
    EXPECT_EQ(values->GetPixel({{2, 2, 2}}), 0.0f);
    bool binary = true;
    EXPECT_TRUE(maps.front()->GetBoolProperty("binary", binary) && !binary);
    auto* levelWindow = dynamic_cast<mitk::LevelWindowProperty*>(maps.front()->GetProperty("levelwindow"));
    ASSERT_NE(levelWindow, nullptr);
    // The density map's upper bound must exceed 1, unlike the binary map's fixed 0 to 1.
    EXPECT_GT(levelWindow->GetLevelWindow().GetUpperWindowBound(), 1.0) << "set from the map's values";
    // As an opened image, it can be the anatomy fibers are coloured from.
    auto* lut = dynamic_cast<mitk::LookupTableProperty*>(maps.front()->GetProperty("LookupTable"));
    ASSERT_NE(lut, nullptr);
    EXPECT_EQ(lut->GetLookupTable()->GetActiveType(), mitk::LookupTable::GRAYSCALE);
  }

  TEST_F(Maps, TheTractsNodeTakesTheVisibleBundlesUnderIt)
  {
    m_Second->SetBoolProperty("visible", false);
    // The tracts group is selected; with the second bundle hidden, (5, 6, 2), which only that
    // bundle passes, must stay 0.
    ASSERT_TRUE(Click({m_Groups.m_Tracts}, "Binary image"));
    const auto maps = Named(m_Storage, "Binary Map");
    ASSERT_EQ(maps.size(), 1u);
    auto values = ItkOf<unsigned char>(maps.front());
    EXPECT_EQ(values->GetPixel({{2, 1, 2}}), 1) << "the visible bundle";
    EXPECT_EQ(values->GetPixel({{5, 6, 2}}), 0) << "the hidden one";

    // Nothing visible: the engine's box, no map.
    m_First->SetBoolProperty("visible", false);
    QString text;
    {
      // The script is scoped to the click, so the message box is answered before the text is
      // checked.
      ModalScript script({QmitkTesting::AnswerMessageBox("OK", &text)});
      ASSERT_TRUE(Click({m_Groups.m_Tracts}, "Density image"));
    }
    EXPECT_EQ(text, "There's no visible fiber on the screen.");
    EXPECT_TRUE(Named(m_Storage, "Density Map").empty());
  }

  TEST_F(Maps, AnAnatomyIsNeededAndPeaksShownAsPeaksAreRefused)
  {
    // 8 × 8 × 8 × 3 = 1536 values: a four-dimensional image of three components per voxel.
    auto peaks = Add(OrvekFiberTest::MakeNode(OrvekFiberTest::MakeImage<float>({8, 8, 8, 3}, std::vector<float>(1536, 0.5f)),
                                              "peaks"));
    const struct
    {
      const char* name;
      mitk::DataNode* anatomy;
      bool notAPeaks;
      const char* box;
    } cases[] = {
      {"no anatomy", nullptr, false, "Can't run this action if you haven't loaded a reference anatomy."},
      {"peaks", peaks, false, "Maxima image can't be used as a reference anatomy for this operation."},
      {"peaks shown as an image", peaks, true, nullptr},
    };
    for (const auto& c : cases)
    {
      SCOPED_TRACE(c.name);
      // A null node means no anatomy is loaded.
      m_DataManager.SetAnat(c.anatomy);
      // With NotAPeaks set, the peaks node is taken as an ordinary image and a map is made without
      // any box.
      peaks->SetBoolProperty(Orvek::PropertyKeys::NotAPeaks, c.notAPeaks);
      for (bool density : {false, true})
      {
        const char* name = density ? "Density Map" : "Binary Map";
        const size_t before = Named(m_Storage, name).size();
        QString text;
        {
          // A case expecting no box gets a script with no steps.
          ModalScript script(c.box ? std::vector<ModalScript::Step>{QmitkTesting::AnswerMessageBox("OK", &text)}
                                   : std::vector<ModalScript::Step>{});
          ASSERT_TRUE(Click({m_First}, density ? "Density image" : "Binary image"));
        }
        EXPECT_EQ(text.toStdString(), c.box ? c.box : "");
        // Each click adds one node only when no box was shown.
        EXPECT_EQ(Named(m_Storage, name).size(), before + (c.box ? 0 : 1)) << name;
      }
    }
  }

  TEST_F(Maps, AMapThatCannotBeMadeIsShownWithTheReason)
  {
    // Voxels of 1e-14 mm ask for steps of 1e-15 mm, below the precision of points at 100 mm:
    // the resampling refuses.
    auto tiny = Add(OrvekFiberTest::MakeNode(
      OrvekFiberTest::MakeImage<unsigned char>({4, 4, 4}, std::vector<unsigned char>(64, 1), mitk::Vector3D(1e-14)), "tiny"));
    m_DataManager.SetAnat(tiny);
    // Both ends start at x 100; the second is then moved to the next float above 100, about 7.6e-6
    // mm further on.
    auto far = OrvekFiberTest::MakeBundle({OrvekFiberTest::Line({100, 0, 0}, {100, 0, 0}, 2)});
    far->GetFiberPolyData()->GetPoints()->SetPoint(1, std::nextafter(100.0f, 200.0f), 0, 0);
    auto node = Add(OrvekFiberTest::MakeNode(far, "far"));
    QString text;
    {
      ModalScript script({QmitkTesting::AnswerMessageBox("OK", &text)});
      ASSERT_TRUE(Click({node}, "Binary image"));
    }
    // The reason from the resampling follows the fixed prefix, and no map node is added.
    EXPECT_TRUE(text.startsWith("The binary map could not be made: ")) << text.toStdString();
    EXPECT_TRUE(text.contains("does not end")) << text.toStdString();
    EXPECT_TRUE(Named(m_Storage, "Binary Map").empty());
  }
} // namespace
