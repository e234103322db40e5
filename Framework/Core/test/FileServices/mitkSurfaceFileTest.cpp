/*
 * Tests saving and loading surfaces through the file services. A sphere is round-tripped through
 * three formats, comparing its polygon and cell counts and bounds, and its sampled points where
 * the format keeps them. A surface moved only through its geometry is checked to come back with
 * moved points. A line-only legacy VTK file is checked for how readers rate it, and malformed
 * files must make loading throw. Files are named through the fixture's Path helper.
 */
#include "mitkFileServiceTestHelpers.h"

#include "mitkFileReaderRegistry.h"
#include "mitkIOUtil.h"
#include "mitkSurface.h"

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataWriter.h>
#include <vtkSphereSource.h>

using namespace mitk;
using mitk::test::FileServiceTest;

// Value-parameterized fixture whose parameter is a file name; its extension picks the format the
// round trip goes through.
class SurfaceRoundTrip : public FileServiceTest, public ::testing::WithParamInterface<const char*>
{
};

TEST_P(SurfaceRoundTrip, KeepsPointsAndCells)
{
  // Centre (1,2,3) and radius 4 give bounds (-3,5,-2,6,-1,7), so every bound is nonzero and a lost
  // offset or scale would show.
  auto sphere = vtkSmartPointer<vtkSphereSource>::New();
  sphere->SetCenter(1, 2, 3);
  sphere->SetRadius(4);
  sphere->Update();
  auto surface = Surface::New();
  surface->SetVtkPolyData(sphere->GetOutput());

  const std::string path = Path(GetParam());
  IOUtil::Save(surface, path);
  auto loaded = IOUtil::Load<Surface>(path);
  vtkPolyData* a = sphere->GetOutput();
  vtkPolyData* b = loaded->GetVtkPolyData();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->GetNumberOfPolys(), a->GetNumberOfPolys());
  // ASSERT rather than EXPECT stops the test here, so the point loop below never indexes into a
  // mesh of a different size.
  ASSERT_EQ(b->GetNumberOfCells(), a->GetNumberOfCells());
  // STL repeats the points of each triangle; compare the bounds there.
  double ba[6], bb[6];
  a->GetBounds(ba);
  b->GetBounds(bb);
  for (int i = 0; i < 6; ++i)
    EXPECT_NEAR(ba[i], bb[i], 1e-5);
  // The check is case-sensitive and matches the upper-case "sphere.STL" parameter.
  if (std::string(GetParam()).find("STL") == std::string::npos)
  {
    ASSERT_EQ(b->GetNumberOfPoints(), a->GetNumberOfPoints());
    // Compares every 7th point by index, which assumes the format keeps point order.
    for (vtkIdType i = 0; i < a->GetNumberOfPoints(); i += 7)
      for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(a->GetPoint(i)[k], b->GetPoint(i)[k], 1e-6);
  }
}

// Test names come from the parameter index (0, 1, 2), because the file names contain dots.
INSTANTIATE_TEST_SUITE_P(Formats, SurfaceRoundTrip, ::testing::Values("sphere.vtk", "sphere.vtp", "sphere.STL"),
                         [](const auto& info) { return std::to_string(info.index); });

// The three points are never moved themselves; only the geometry is translated by (10,20,30).
// Point 1 at (1,0,0) must come back at (11,20,30), so saving writes the geometry into the point
// coordinates.
TEST_F(FileServiceTest, SavedSurfaceCarriesItsGeometryTransform)
{
  auto points = vtkSmartPointer<vtkPoints>::New();
  points->InsertNextPoint(0, 0, 0);
  points->InsertNextPoint(1, 0, 0);
  points->InsertNextPoint(0, 1, 0);
  auto polys = vtkSmartPointer<vtkCellArray>::New();
  const vtkIdType triangle[3] = {0, 1, 2};
  polys->InsertNextCell(3, triangle);
  auto polyData = vtkSmartPointer<vtkPolyData>::New();
  polyData->SetPoints(points);
  polyData->SetPolys(polys);
  auto surface = Surface::New();
  surface->SetVtkPolyData(polyData);
  Vector3D shift;
  FillVector3D(shift, 10, 20, 30);
  surface->GetGeometry()->Translate(shift);

  IOUtil::Save(surface, Path("moved.vtp"));
  auto loaded = IOUtil::Load<Surface>(Path("moved.vtp"));
  const double* p = loaded->GetVtkPolyData()->GetPoint(1);
  EXPECT_NEAR(p[0], 11, 1e-9);
  EXPECT_NEAR(p[1], 20, 1e-9);
  EXPECT_NEAR(p[2], 30, 1e-9);
}

// The file is written directly with VTK, so it holds one polyline of four points and no polygons.
TEST_F(FileServiceTest, LineOnlyPolydataIsOnlyPartlyASurface)
{
  auto points = vtkSmartPointer<vtkPoints>::New();
  auto lines = vtkSmartPointer<vtkCellArray>::New();
  for (int i = 0; i < 4; ++i)
    points->InsertNextPoint(i, 0, 0);
  const vtkIdType line[4] = {0, 1, 2, 3};
  lines->InsertNextCell(4, line);
  auto polyData = vtkSmartPointer<vtkPolyData>::New();
  polyData->SetPoints(points);
  polyData->SetLines(lines);
  auto writer = vtkSmartPointer<vtkPolyDataWriter>::New();
  writer->SetInputData(polyData);
  writer->SetFileName(Path("lines.vtk").c_str());
  writer->Write();

  FileReaderRegistry registry;
  auto readers = registry.GetReadersForFile(Path("lines.vtk"));
  // Exactly one registered reader must claim the file, and only at partial confidence.
  ASSERT_EQ(readers.size(), 1u);
  EXPECT_EQ(readers[0]->GetConfidenceLevel(), IFileIO::PartiallySupported);
  // Without a better reader it still opens as a surface.
  auto surface = IOUtil::Load<Surface>(Path("lines.vtk"));
  // The single four-point polyline must come back as one line cell.
  EXPECT_EQ(surface->GetVtkPolyData()->GetNumberOfLines(), 1);
}

TEST_F(FileServiceTest, BrokenSurfaceFilesGiveAClearError)
{
  // Five malformed inputs: plain text, a grid that is not polydata, a point list cut off after 5
  // of 12 values, an unclosed XML tag and an empty STL file.
  const struct
  {
    const char* name;
    const char* content;
  } cases[] = {
    {"text.vtk", "not a vtk file at all\n"},
    {"grid.vtk", "# vtk DataFile Version 3.0\ngrid\nASCII\nDATASET UNSTRUCTURED_GRID\nPOINTS 0 float\n"},
    {"cut.vtk", "# vtk DataFile Version 3.0\ncut\nASCII\nDATASET POLYDATA\nPOINTS 4 float\n0 0 0 1 1"},
    {"text.vtp", "<VTKFile type=\"PolyData\""},
    {"text.stl", ""},
  };
  for (const auto& c : cases)
  {
    // Adds the case's file name to any failure reported in this iteration.
    SCOPED_TRACE(c.name);
    test::WriteFile(Path(c.name), c.content);
    // Uses the untyped Load, so the error must come from reading the file, not from a type check
    // on the result.
    EXPECT_THROW(IOUtil::Load(Path(c.name)), Exception);
  }
}
