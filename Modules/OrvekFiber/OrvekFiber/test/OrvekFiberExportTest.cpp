/*
 * Tests the paths that turn filtered fibers into new bundles or files. FiberMapperData and
 * PartMapperData rebuild a bundle from the fiber ids filed per group. Saver merges the visible
 * streamlines of several datasets and saves one into a DataManager. ExportFibersStatsToCSV writes
 * length statistics, and StreamlinesCutter clips fibers at a bounding object. Results are read
 * back through the VTK cell array, so the expectations are stated in point coordinates rather than
 * in point ids.
 */
#include "OrvekFiberFiltering.h"
#include "OrvekFiberSaver.h"
#include "OrvekFiberStatsExport.h"
#include "OrvekFiberTestBundles.h"
#include "OrvekStreamlinesCutter.h"

#include <OrvekDataManager.h>

#include <mitkDataStorage.h>

#include <QFile>
#include <QTemporaryDir>

#include <vtkCellData.h>
#include <vtkFloatArray.h>
#include <vtkUnsignedCharArray.h>

#include <gtest/gtest.h>

using namespace Orvek::Fiber;
using namespace OrvekFiberTest;

namespace
{
  // Fiber i runs along x at y = 10 i; fiber 1 is a single point. Property "FA" = i / 10.
  mitk::FilteredFiberBundle::Pointer FourFibers()
  {
    // Point counts are 4, 1, 3 and 2, ten in all, and lengths are 3, 0, 2 and 1 mm.
    auto bundle = MakeBundle({Line({0, 0, 0}, {3, 0, 0}, 4), Line({0, 10, 0}, {0, 10, 0}, 1),
                              Line({0, 20, 0}, {2, 20, 0}, 3), Line({0, 30, 0}, {1, 30, 0}, 2)});
    auto fa = vtkSmartPointer<vtkFloatArray>::New();
    fa->SetName("FA");
    // One FA value per cell: 0, 0.1, 0.2 and 0.3 for fibers 0 to 3.
    for (int i = 0; i < 4; ++i)
      fa->InsertNextValue(i / 10.0f);
    bundle->GetFiberPolyData()->GetCellData()->AddArray(fa);
    return bundle;
  }

  FiberIdSet Set(std::size_t n, std::initializer_list<long long> ids)
  {
    FiberIdSet set(n);
    for (long long id : ids)
      set.Insert(id);
    return set;
  }

  // The y of the first point of every line of a bundle, in line order (the source fiber's id
  // times ten).
  std::vector<double> LineOrigins(mitk::FiberBundle* bundle)
  {
    std::vector<double> ys;
    vtkPolyData* pd = bundle->GetFiberPolyData();
    for (vtkIdType c = 0; c < pd->GetNumberOfCells(); ++c)
    {
      vtkIdType n = 0;
      const vtkIdType* ids = nullptr;
      pd->GetLines()->GetCellAtId(c, n, ids);
      ys.push_back(pd->GetPoint(ids[0])[1]);
    }
    return ys;
  }

  vtkFloatArray* FA(mitk::FiberBundle* bundle)
  {
    return vtkFloatArray::SafeDownCast(bundle->GetFiberPolyData()->GetCellData()->GetArray("FA"));
  }
} // namespace

TEST(OrvekFiberExport, DatasetExportWritesEachVisibleFiberOnce)
{
  auto bundle = FourFibers();
  FiberMapperData data;
  data.m_Bundle = bundle;
  auto g1 = mitk::DataNode::New(), g2 = mitk::DataNode::New(), g3 = mitk::DataNode::New();
  // Parts are expected in the address order of their group nodes, so first is whichever of g1 and
  // g2 sits lower in memory.
  const mitk::DataNode* first = std::min(g1.GetPointer(), g2.GetPointer());
  const mitk::DataNode* second = std::max(g1.GetPointer(), g2.GetPointer());
  data.SetIndices(first, Set(4, {3, 1}));
  data.SetIndices(second, Set(4, {0, 3}));
  data.SetIndices(g3, Set(4, {2}));
  data.m_Parts[g3].m_Active = false;
  // A fiber draws its point count minus one segments (3, 0, 2, 1): first gives 0 + 1, second 3 + 1
  // and the inactive g3 2. That is seven pairs or 14 indices, so inactive parts stay in the list.
  EXPECT_EQ(data.Indices().size(), 2u * (1 + 3 + 1 + 2)) << "a fiber of two groups is drawn twice";
  EXPECT_EQ(data.TotalNbPoints(), (1u + 2u) + (4u + 2u) + 3u) << "inactive parts still count";

  // As the checks below show, the first flag hands over colours and the second the per-fiber cell
  // arrays.
  mitk::FilteredFiberBundle::Pointer out = data.FiberBundleFromData(false, true);
  // Fibers 1 and 3 come from the first group in id order and fiber 0 from the second; fiber 3 is
  // not repeated, and inactive g3's fiber 2 is left out.
  EXPECT_EQ(LineOrigins(out), (std::vector<double>{10, 30, 0})) << "first group's turn, id order, once";
  EXPECT_EQ(out->GetFiberPolyData()->GetNumberOfPoints(), 1 + 2 + 4);
  ASSERT_NE(FA(out), nullptr);
  // FA values follow their fibers into the new order: cell 0 is fiber 1 (0.1) and cell 2 is fiber
  // 0 (0.0).
  EXPECT_FLOAT_EQ(FA(out)->GetValue(0), 0.1f);
  EXPECT_FLOAT_EQ(FA(out)->GetValue(2), 0.0f);
  EXPECT_EQ(out->m_Coloring, mitk::FilteredFiberBundle::ORIENTATION) << "no colours handed over";

  EXPECT_EQ(data.FiberBundleFromData(false, false)->GetFiberPolyData()->GetCellData()->GetNumberOfArrays(), 0);
  EXPECT_EQ(data.FiberBundleFromData(true, false)->m_Coloring, mitk::FilteredFiberBundle::CUSTOM);
  // Without handed-over colours an ORIENTATION source keeps ORIENTATION, but a UNIFORM source
  // yields CUSTOM.
  bundle->m_Coloring = mitk::FilteredFiberBundle::UNIFORM;
  EXPECT_EQ(data.FiberBundleFromData(false, false)->m_Coloring, mitk::FilteredFiberBundle::CUSTOM);
}

TEST(OrvekFiberExport, PartExportIsNullWithoutPoints)
{
  auto bundle = FourFibers();
  PartMapperData empty;
  EXPECT_EQ(empty.FiberBundleFromData(bundle, true, true), nullptr);
  FiberMapperData data;
  data.m_Bundle = bundle;
  // Ids filed under a null group go to the whole part, m_Whole, which is read back below.
  data.SetIndices(nullptr, Set(4, {1}));
  mitk::FilteredFiberBundle::Pointer single = data.m_Whole.FiberBundleFromData(bundle, false, true);
  ASSERT_NE(single, nullptr);
  EXPECT_EQ(single->GetFiberPolyData()->GetNumberOfCells(), 1) << "a single-point fiber is a line of one point";
  EXPECT_EQ(single->GetFiberPolyData()->GetNumberOfPoints(), 1);
}

TEST(OrvekFiberSaver, SingleAndMergedFormsOfTheVisibleStreamlines)
{
  auto a = FourFibers(), b = FourFibers();
  auto nodeA = MakeNode(a, "A"), nodeB = MakeNode(b, "B");
  FiberNodeMap nodes;
  Filtering filtering(nodes);
  // A window of 0 to 1e9 mm keeps every fiber, the zero-length single point included.
  filtering.SetLengths(0, 1e9f);
  for (auto [node, bundle] : {std::pair{nodeA, a}, std::pair{nodeB, b}})
  {
    // Each node's mapper data is pointed at its bundle before the saver reads from it.
    nodes[node].m_MapperData->m_Bundle = bundle;
    filtering.AddDataset(node, bundle);
    filtering.FilterDataset(node, bundle, true);
  }
  Saver& saver = Saver::Instance();
  // The saver is a process-wide instance, so its node map stays set until AddNodes(nullptr) at the
  // end.
  saver.AddNodes(&nodes, false);

  mitk::FilteredFiberBundle::Pointer merged = saver.FiberBundleFromVisibleStreamlines();
  EXPECT_EQ(merged->GetFiberPolyData()->GetNumberOfCells(), 8);
  EXPECT_EQ(FA(merged), nullptr) << "two datasets: no per-fiber properties";
  EXPECT_EQ(merged->m_Coloring, mitk::FilteredFiberBundle::CUSTOM);

  nodeB->SetBoolProperty("visible", false);
  mitk::FilteredFiberBundle::Pointer single = saver.FiberBundleFromVisibleStreamlines();
  EXPECT_EQ(single->GetFiberPolyData()->GetNumberOfCells(), 4);
  EXPECT_NE(FA(single), nullptr);
  EXPECT_EQ(single->m_Coloring, mitk::FilteredFiberBundle::ORIENTATION) << "orientation: no colour array";
  EXPECT_EQ(saver.FiberBundleFromVisibleStreamlines(nodeB, true), nullptr) << "hidden dataset";
  EXPECT_EQ(saver.FiberBundleFromVisibleStreamlines(nodeA, nodeA, true), nullptr) << "no such part";

  mitk::DataStorage::Pointer storage = mitk::DataStorage::New();
  Orvek::DataManager manager(storage);
  saver.SaveToDM(single, manager);
  ASSERT_EQ(storage->GetAll()->Size(), 1u);
  EXPECT_EQ(storage->GetAll()->ElementAt(0)->GetName(), "Fiber bundle");
  // 20 is ten points in each of A and B; hiding B does not drop it from this count.
  EXPECT_EQ(saver.TotalNbPoints(), 20u);
  saver.AddNodes(nullptr, false);
  EXPECT_EQ(saver.TotalNbPoints(), 0u);
}

TEST(OrvekFiberStatsExport, CsvTextHasOneQuotedNameAndSevenFieldsPerLine)
{
  // A single fiber of length 12.345 mm, written with one decimal as 12.3.
  auto one = MakeBundle({Line({0, 0, 0}, {12.345, 0, 0}, 2)});
  auto many = FourFibers();
  // Visible fibers 0 and 2 of four give 2/4 below, yet the lengths (min 0.0, max 3.0) come from
  // all four fibers, of 3, 0, 2 and 1 mm.
  many->m_VisibleFibers = {0, 2};
  // The second name needs CSV quoting: it is wrapped in quotes and its own quotes are doubled.
  auto nodeOne = MakeNode(one, "one"), nodeMany = MakeNode(many, "a, b \"c\"");
  QTemporaryDir dir;
  const QString path = dir.filePath("stats.csv");

  ASSERT_TRUE(ExportFibersStatsToCSV({nodeMany, nodeOne}, false, path));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 3);
  EXPECT_EQ(lines[0], "File Name,Number of Fibers,Min. Length (mm),Max. Length (mm),Mean Length (mm),"
                      "Median Length (mm),Standard Deviation (mm)");
  EXPECT_TRUE(lines[1].startsWith("\"a, b \"\"c\"\"\",2/4,0.0,3.0,")) << lines[1].toStdString();
  // nodeOne never had visible fibers set, hence 0/1 with the flag false.
  EXPECT_EQ(lines[2], "one,0/1,12.3,12.3,12.3,12.3,") << "a single fiber has no deviation, yet seven fields";

  ASSERT_TRUE(ExportFibersStatsToCSV({nodeOne}, true, path));
  file.close();
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // With the flag true the count column holds a single number; the leading newline pins the row's
  // start.
  EXPECT_TRUE(QString::fromUtf8(file.readAll()).contains("\none,1,12.3,"));

  // Failures tell the caller why, for the user.
  struct Case
  {
    QString path;
    const char* reason;
  };
  const Case failures[] = {{dir.filePath("missing/folder/stats.csv"), "No such file or directory"},
                           {dir.path(), "Is a directory"}};
  for (const Case& c : failures)
  {
    QString error;
    EXPECT_FALSE(ExportFibersStatsToCSV({nodeOne}, true, c.path, &error)) << c.reason;
    EXPECT_TRUE(error.contains(c.path)) << error.toStdString();
    EXPECT_TRUE(error.contains(c.reason)) << error.toStdString();
  }
  EXPECT_FALSE(ExportFibersStatsToCSV({nodeOne}, true, dir.path())) << "the message is optional";
  QString error;
  EXPECT_TRUE(ExportFibersStatsToCSV({nodeOne}, false, path, &error));
  EXPECT_TRUE(error.isEmpty());
}

namespace
{
  // Every point of the bundle is used by a line.
  bool AllPointsReferenced(mitk::FiberBundle* bundle)
  {
    vtkPolyData* pd = bundle->GetFiberPolyData();
    std::vector<bool> used(static_cast<std::size_t>(pd->GetNumberOfPoints()), false);
    for (vtkIdType c = 0; c < pd->GetNumberOfCells(); ++c)
    {
      vtkIdType n = 0;
      const vtkIdType* ids = nullptr;
      pd->GetLines()->GetCellAtId(c, n, ids);
      // A point that no line names would be left unreferenced by the cutter.
      for (vtkIdType j = 0; j < n; ++j)
        used[static_cast<std::size_t>(ids[j])] = true;
    }
    return std::all_of(used.begin(), used.end(), [](bool u) { return u; });
  }

  std::vector<std::vector<double>> LineXs(mitk::FiberBundle* bundle)
  {
    std::vector<std::vector<double>> xs;
    vtkPolyData* pd = bundle->GetFiberPolyData();
    for (vtkIdType c = 0; c < pd->GetNumberOfCells(); ++c)
    {
      vtkIdType n = 0;
      const vtkIdType* ids = nullptr;
      pd->GetLines()->GetCellAtId(c, n, ids);
      std::vector<double> line;
      // Rounding to 1/1000 absorbs float error at the computed crossings.
      for (vtkIdType j = 0; j < n; ++j)
        line.push_back(std::round(pd->GetPoint(ids[j])[0] * 1000) / 1000);
      xs.push_back(line);
    }
    return xs;
  }
} // namespace

TEST(OrvekStreamlinesCutter, KeepsInsideOrOutsidePiecesSplitAtTheSurface)
{
  // Cuboid x, y, z in [-5, 5]. Fiber 0 passes through it; fiber 1 stays far away; fiber 2 ends
  // one point inside.
  auto cuboid = MakeObject<mitk::Cuboid>({0, 0, 0}, {5, 5, 5});
  // Fiber 0 has points at x = -12, -8, -4, 0, 4, 8, 12; fiber 1 at -12, 0, 12; fiber 2 at -12, -8,
  // -4, 0, with y and z inside the cuboid's range.
  auto bundle = MakeBundle({Line({-12, 0, 0}, {12, 0, 0}, 7), Line({-12, 20, 0}, {12, 20, 0}, 3),
                            Line({-12, 1, 1}, {0, 1, 1}, 4)});
  const FiberIdSet touching = Set(3, {0, 2});

  // The third argument false keeps the parts inside the cuboid, true the parts outside.
  StreamlinesCutter inside(bundle, cuboid, false);
  mitk::FilteredFiberBundle::Pointer in = inside.GenerateCuttedStreamlines(touching, false);
  // Fiber 0 keeps -4, 0 and 4 plus the crossings at -5 and 5; fiber 2 keeps -4 and 0 plus the
  // crossing at -5.
  EXPECT_EQ(LineXs(in), (std::vector<std::vector<double>>{{-5, -4, 0, 4, 5}, {-5, -4, 0}}));
  EXPECT_TRUE(AllPointsReferenced(in));

  StreamlinesCutter outside(bundle, cuboid, true);
  mitk::FilteredFiberBundle::Pointer out = outside.GenerateCuttedStreamlines(touching, false);
  // Outside, fiber 0 splits into two pieces that end at the crossings, fiber 2 keeps one piece,
  // and the untouched fiber 1 follows whole.
  EXPECT_EQ(LineXs(out), (std::vector<std::vector<double>>{
                           {-12, -8, -5}, {5, 8, 12}, {-12, -8, -5}, {-12, 0, 12}}))
    << "pieces of the cut fibers, then the untouched fiber whole";
  EXPECT_TRUE(AllPointsReferenced(out));

  StreamlinesCutter group(bundle, cuboid, true);
  // With the group flag true the untouched fiber 1 is left out, leaving the three cut pieces.
  EXPECT_EQ(group.GenerateCuttedStreamlines(touching, true)->GetFiberPolyData()->GetNumberOfCells(), 3)
    << "a tract group adds no other fiber";
}

TEST(OrvekStreamlinesCutter, CustomColoursAreInterpolatedAlongTheSegment)
{
  auto cuboid = MakeObject<mitk::Cuboid>({0, 0, 0}, {5, 5, 5});
  auto bundle = MakeBundle({Line({-10, 0, 0}, {0, 0, 0}, 2)});
  auto colors = mitk::FiberBundle::GetNewColorArray(2);
  const unsigned char c0[4] = {0, 40, 80, 255}, c1[4] = {200, 40, 160, 255};
  colors->InsertNextTypedTuple(c0);
  colors->InsertNextTypedTuple(c1);
  bundle->SetFiberColors(colors);
  ASSERT_EQ(bundle->m_Coloring, mitk::FilteredFiberBundle::CUSTOM);

  StreamlinesCutter cutter(bundle, cuboid, false);
  mitk::FilteredFiberBundle::Pointer cut = cutter.GenerateCuttedStreamlines(Set(1, {0}), false);
  ASSERT_TRUE(cutter.m_CustomColors);
  ASSERT_EQ(cut->GetFiberPolyData()->GetNumberOfPoints(), 2);
  unsigned char x[4];
  // Point 0 of the cut is the crossing at x = -5: channel 0 is 0 + 0.5 * 200 = 100 and channel 2
  // is 80 + 0.5 * 80 = 120.
  cut->GetFiberColors()->GetTypedTuple(0, x);
  // The crossing at x = -5 is half way: every differing channel takes t = 0.5.
  EXPECT_EQ((std::vector<int>{x[0], x[1], x[2], x[3]}), (std::vector<int>{100, 40, 120, 255}));

  // Switching to ORIENTATION turns custom colours off although the colour array is still on the
  // bundle.
  bundle->m_Coloring = mitk::FilteredFiberBundle::ORIENTATION;
  StreamlinesCutter plain(bundle, cuboid, false);
  plain.GenerateCuttedStreamlines(Set(1, {0}), false);
  EXPECT_FALSE(plain.m_CustomColors);
}
