/*
 * Parameterised GoogleTest checks for the four unit bounding shapes built by the factories in
 * kinds. Each shape lives in the index box [-1,1]^3, and most tests place it with a rotation,
 * anisotropic spacing and offset first. IsInside, GetVolume, FitGeometry, Clone and GetInsideTest
 * are then compared against the tessellated polydata, which WorldPolyData carries into world
 * coordinates. SignedVolume, vtkSelectEnclosedPoints and an OBB tree serve as independent
 * references. The random samples use fixed seeds, so every run sees the same points.
 */
#include "mitkCone.h"
#include "mitkCuboid.h"
#include "mitkCylinder.h"
#include "mitkDataTypesExtTestHelpers.h"
#include "mitkSurfaceTestHelpers.h"
#include "mitkEllipsoid.h"
#include "mitkImage.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkDataArray.h>
#include <vtkOBBTree.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSelectEnclosedPoints.h>
#include <vtkSmartPointer.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include <cmath>
#include <functional>
#include <random>

using namespace mitk;
using namespace mitk::test;

namespace
{
  // One test parameter; indexVolume is the shape's exact volume inside the index box, e.g. 8 for
  // the cuboid, which fills the whole box.
  struct Kind
  {
    const char* name;
    std::function<BoundingObject::Pointer()> make;
    double indexVolume;
  };

  // Lets GoogleTest print a parameter by its name instead of its raw bytes.
  void PrintTo(const Kind& kind, std::ostream* os) { *os << kind.name; }

  const Kind kinds[] = {
    {"Cuboid", [] { return BoundingObject::Pointer(Cuboid::New()); }, 8.0},
    {"Ellipsoid", [] { return BoundingObject::Pointer(Ellipsoid::New()); }, 4.0 / 3.0 * M_PI},
    {"Cylinder", [] { return BoundingObject::Pointer(Cylinder::New()); }, 2.0 * M_PI},
    {"Cone", [] { return BoundingObject::Pointer(Cone::New()); }, 2.0 * M_PI / 3.0},
  };

  // The object's surface in world coordinates, as the hit tests build it.
  vtkSmartPointer<vtkPolyData> WorldPolyData(const BoundingObject* object)
  {
    // Concatenating the geometry's index-to-world transform moves the index-space tessellation
    // into the same world frame that IsInside receives.
    auto transform = vtkSmartPointer<vtkTransform>::New();
    transform->Concatenate(object->GetGeometry(0)->GetVtkTransform());
    auto filter = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    filter->SetInputData(object->GetVtkPolyData(0));
    filter->SetTransform(transform);
    filter->Update();
    vtkSmartPointer<vtkPolyData> result = filter->GetOutput();
    return result;
  }

  // Volume enclosed by a triangle mesh; positive when the triangles face outward.
  double SignedVolume(vtkPolyData* polydata)
  {
    // Each triangle adds the signed volume of the tetrahedron it forms with the origin, the
    // determinant of its three points over 6. For a closed mesh the parts outside cancel, leaving
    // the enclosed volume. Only the first three point ids of each cell are read, so the mesh is
    // taken to be triangles.
    double volume = 0;
    auto ids = vtkSmartPointer<vtkIdList>::New();
    vtkCellArray* polys = polydata->GetPolys();
    polys->InitTraversal();
    while (polys->GetNextCell(ids))
    {
      double p[3][3];
      for (int k = 0; k < 3; ++k)
        polydata->GetPoint(ids->GetId(k), p[k]);
      volume += (p[0][0] * (p[1][1] * p[2][2] - p[1][2] * p[2][1]) - p[0][1] * (p[1][0] * p[2][2] - p[1][2] * p[2][0]) +
                 p[0][2] * (p[1][0] * p[2][1] - p[1][1] * p[2][0])) /
                6.0;
    }
    return volume;
  }

  void PlaceRotatedAndScaled(BoundingObject* object)
  {
    // Spacing (3,1.5,2) multiplies every volume by 3*1.5*2 = 9, the factor
    // VolumeFollowsTheGeometry expects.
    Place(object->GetGeometry(0), Rotation(0.4, -0.7, 1.1), Vec(3.0, 1.5, 2.0), P(10, -5, 7));
  }

  Point3D IndexToWorld(const BoundingObject* object, const Point3D& index)
  {
    Point3D world;
    object->GetGeometry(0)->IndexToWorld(index, world);
    return world;
  }
}

class BoundingObjectKinds : public ::testing::TestWithParam<Kind>
{
};

TEST_P(BoundingObjectKinds, NewGivesUnitObjectWithClassName)
{
  auto object = GetParam().make();
  EXPECT_STREQ(object->GetNameOfClass(), GetParam().name);
  const BaseGeometry* geometry = object->GetGeometry(0);
  EXPECT_TRUE(Equal(geometry->GetOrigin(), P(0, 0, 0)));
  EXPECT_TRUE(Equal(geometry->GetSpacing(), Vec(1, 1, 1)));
  const BoundsArrayType expected(std::array<double, 6>{-1, 1, -1, 1, -1, 1}.data());
  EXPECT_EQ(geometry->GetBounds(), expected);
  EXPECT_NEAR(object->GetVolume(), GetParam().indexVolume, 1e-12);

  // The tessellation reaches the box on every axis, so the polydata's bounds agree.
  double bounds[6];
  object->GetVtkPolyData(0)->GetBounds(bounds);
  for (int i = 0; i < 6; ++i)
    EXPECT_NEAR(bounds[i], i % 2 ? 1.0 : -1.0, 1e-12);
  EXPECT_TRUE(object->IsInside(P(0, 0, 0)));
  // A point just past the +z face of the index box, outside every shape.
  EXPECT_FALSE(object->IsInside(P(0, 0, 1.01)));
}

TEST_P(BoundingObjectKinds, SurfaceIsClosedManifoldAndOutward)
{
  auto object = GetParam().make();
  vtkPolyData* polydata = object->GetVtkPolyData(0);
  // ASSERT ends the test here, so the later checks never run on an empty mesh.
  ASSERT_GT(polydata->GetNumberOfPolys(), 0);
  EXPECT_EQ(OpenEdges(polydata), 0);

  // Positive enclosed volume: outward; close to the exact volume: no missing or doubled faces.
  const double volume = SignedVolume(polydata);
  // The tessellation may come out up to 2% smaller than the exact volume but never larger, apart
  // from rounding.
  EXPECT_GT(volume, 0.98 * GetParam().indexVolume);
  EXPECT_LE(volume, GetParam().indexVolume + 1e-9);
}

TEST_P(BoundingObjectKinds, IsInsideAgreesWithPolyDataWhenRotatedAndScaled)
{
  auto object = GetParam().make();
  PlaceRotatedAndScaled(object);
  auto surface = WorldPolyData(object);

  // Fixed seed; the range ±1.4 reaches past the ±1 box, so inside and outside samples both occur.
  std::mt19937 random(7);
  std::uniform_real_distribution<double> coordinate(-1.4, 1.4);
  auto points = vtkSmartPointer<vtkPoints>::New();
  std::vector<bool> expected;
  while (points->GetNumberOfPoints() < 3000)
  {
    const Point3D p = P(coordinate(random), coordinate(random), coordinate(random));
    // Leave out the thin band where the tessellation and the exact shape may differ.
    Point3D outer, inner;
    // Scaling the index point by 1.03 and 0.97 moves it outward and inward along the ray from the
    // centre. A point is used only when both agree, i.e. it is clear of the surface. For the
    // cuboid, index (0,0,0.99) gives 1.0197 (outside) and 0.9603 (inside), so it is skipped.
    for (int i = 0; i < 3; ++i)
    {
      outer[i] = p[i] * 1.03;
      inner[i] = p[i] * 0.97;
    }
    const bool in = object->IsInside(IndexToWorld(object, inner));
    if (in != object->IsInside(IndexToWorld(object, outer)))
      continue;
    const Point3D world = IndexToWorld(object, p);
    // The accepted point itself must also agree with its two neighbours.
    EXPECT_EQ(object->IsInside(world), in);
    expected.push_back(in);
    points->InsertNextPoint(world.GetDataPointer());
  }
  auto samples = vtkSmartPointer<vtkPolyData>::New();
  samples->SetPoints(points);
  auto enclosed = vtkSmartPointer<vtkSelectEnclosedPoints>::New();
  enclosed->SetInputData(samples);
  enclosed->SetSurfaceData(surface);
  // CheckSurfaceOn makes the VTK filter verify that the surface is closed before testing points.
  enclosed->CheckSurfaceOn();
  enclosed->Update();

  int inside = 0, mismatches = 0;
  for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i)
  {
    inside += expected[i];
    mismatches += (enclosed->IsInside(i) != 0) != expected[i];
  }
  EXPECT_EQ(mismatches, 0);
  // Both classes need more than 100 samples, so a shape that is always or never inside cannot
  // pass.
  EXPECT_GT(inside, 100);
  EXPECT_GT(static_cast<int>(expected.size()) - inside, 100);
}

TEST_P(BoundingObjectKinds, CrossingSegmentsHitTheWorldSurface)
{
  auto object = GetParam().make();
  PlaceRotatedAndScaled(object);
  auto tree = vtkSmartPointer<vtkOBBTree>::New();
  tree->SetDataSet(WorldPolyData(object));
  tree->BuildLocator();
  const BaseGeometry* geometry = object->GetGeometry(0);
  // The origin is where index (0,0,0), the centre of the index box, lands.
  const Point3D centre = geometry->GetOrigin();

  auto crossings = [&](const Point3D& a, const Point3D& b) {
    auto hits = vtkSmartPointer<vtkPoints>::New();
    double p[3] = {a[0], a[1], a[2]}, q[3] = {b[0], b[1], b[2]};
    tree->IntersectWithLine(p, q, hits, nullptr);
    return hits->GetNumberOfPoints();
  };

  for (unsigned int axis = 0; axis < 3; ++axis)
  {
    // Column axis is the world step of one index unit along that axis, so centre ± along*3 is
    // index ±3, well outside the ±1 box.
    const Vector3D along = geometry->GetMatrixColumn(axis);
    // Both ends outside, through the centre: enters and leaves.
    const Point3D a = centre - along * 3.0, b = centre + along * 3.0;
    EXPECT_FALSE(object->IsInside(a));
    EXPECT_FALSE(object->IsInside(b));
    EXPECT_EQ(crossings(a, b), 2) << "axis " << axis;
    // Entirely inside: no crossing.
    EXPECT_EQ(crossings(centre - along * 0.2, centre + along * 0.2), 0) << "axis " << axis;
    // Beside the object: no crossing.
    const Vector3D aside = geometry->GetMatrixColumn((axis + 1) % 3) * 1.2;
    EXPECT_EQ(crossings(a + aside, b + aside), 0) << "axis " << axis;
  }
}

TEST_P(BoundingObjectKinds, VolumeFollowsTheGeometry)
{
  auto object = GetParam().make();
  PlaceRotatedAndScaled(object);
  EXPECT_NEAR(object->GetVolume(), GetParam().indexVolume * 9.0, 1e-9);
  const double tessellated = SignedVolume(WorldPolyData(object));
  // The world tessellation may differ from the exact volume by 2%.
  EXPECT_NEAR(tessellated, object->GetVolume(), 0.02 * object->GetVolume());
}

TEST_P(BoundingObjectKinds, FitGeometryCoversAnImage)
{
  auto image = Image::New();
  // The grid spans 20*0.5, 30*1 and 10*2, i.e. 10×30×20 in world units, so fitting should give
  // half-sizes 5, 15 and 10 as the spacing, with matching corners.
  const unsigned int dims[3] = {20, 30, 10};
  image->Initialize(MakeScalarPixelType<unsigned char>(), 3, dims);
  Place(image->GetGeometry(0), Rotation(0.2, 0.3, -0.5), Vec(0.5, 1.0, 2.0), P(-4, 3, 8));
  const BaseGeometry* target = image->GetGeometry(0);

  auto object = GetParam().make();
  object->FitGeometry(image->GetGeometry(0));
  const BaseGeometry* geometry = object->GetGeometry(0);
  EXPECT_TRUE(Equal(geometry->GetOrigin(), target->GetCenter(), 1e-9));
  EXPECT_TRUE(Equal(geometry->GetSpacing(), Vec(5.0, 15.0, 10.0), 1e-9));
  for (int id = 0; id < 8; ++id)
    EXPECT_TRUE(Equal(geometry->GetCornerPoint(id), target->GetCornerPoint(id), 1e-9)) << "corner " << id;
  // The index box of volume 8 maps onto 6000, so the volume is indexVolume/8*6000, e.g. 6000 for
  // the cuboid.
  EXPECT_NEAR(object->GetVolume(), GetParam().indexVolume / 8.0 * 6000.0, 1e-6);

  // A null geometry leaves the previous fit in place.
  object->FitGeometry(nullptr);
  EXPECT_TRUE(Equal(object->GetGeometry(0)->GetSpacing(), Vec(5.0, 15.0, 10.0), 1e-9));
}

TEST_P(BoundingObjectKinds, CloneKeepsKindGeometryAndSurface)
{
  auto object = GetParam().make();
  PlaceRotatedAndScaled(object);
  auto copy = object->Clone();
  EXPECT_STREQ(copy->GetNameOfClass(), GetParam().name);
  // The clone has its own polydata object, not a shared one.
  EXPECT_NE(copy->GetVtkPolyData(0), object->GetVtkPolyData(0));
  EXPECT_EQ(copy->GetVtkPolyData(0)->GetNumberOfPolys(), object->GetVtkPolyData(0)->GetNumberOfPolys());
  EXPECT_TRUE(Equal(copy->GetGeometry(0)->GetOrigin(), object->GetGeometry(0)->GetOrigin()));
  EXPECT_NEAR(copy->GetVolume(), object->GetVolume(), 1e-9);

  // Moving the copy changes neither the original nor the copy's bounds convention.
  const auto before = object->GetMTime();
  copy->GetGeometry(0)->SetOrigin(P(1, 2, 3));
  copy->UpdateOutputInformation();
  // Only the copy's time stamp moves. A new origin leaves the index bounds at ±1.
  EXPECT_EQ(object->GetMTime(), before);
  EXPECT_GT(copy->GetMTime(), before);
  EXPECT_NEAR(copy->GetGeometry(0)->GetBounds()[1], 1.0, 1e-12);
}

// The name generator gives each instance its shape name, so failures read e.g.
// AllKinds/BoundingObjectKinds.VolumeFollowsTheGeometry/Cone.
INSTANTIATE_TEST_SUITE_P(AllKinds, BoundingObjectKinds, ::testing::ValuesIn(kinds),
                         [](const ::testing::TestParamInfo<Kind>& info) { return std::string(info.param.name); });

TEST(BoundingObject, ShapesDifferWhereTheyShould)
{
  // Points of the index box that only some shapes contain.
  struct Case
  {
    Point3D index;
    bool cuboid, ellipsoid, cylinder, cone;
  };
  // Index points with the expected answer for cuboid, ellipsoid, cylinder and cone. (0.9,0.9,0.9)
  // lies only in the cuboid: x²+z² is 1.62 and x²+y²+z² is 2.43, both above 1. At y 0.5 the cone
  // contains x 0.2 but not 0.3. It contains (0.6,-0.9,0.6) but not (0.6,0.9,0.6).
  const Case cases[] = {
    {P(0.9, 0.9, 0.9), true, false, false, false},
    {P(0.6, 0.9, 0.6), true, false, true, false},
    {P(0.6, -0.9, 0.6), true, false, true, true},
    {P(0.0, 0.95, 0.0), true, true, true, true},
    {P(0.3, 0.5, 0.0), true, true, true, false},
    {P(0.2, 0.5, 0.0), true, true, true, true},
  };
  BoundingObject::Pointer objects[] = {Cuboid::New().GetPointer(), Ellipsoid::New().GetPointer(),
                                       Cylinder::New().GetPointer(), Cone::New().GetPointer()};
  // All four get the same placement, so each case's index point lands in the same world spot for
  // every shape.
  for (auto& object : objects)
    PlaceRotatedAndScaled(object);
  for (const auto& c : cases)
  {
    const bool expected[] = {c.cuboid, c.ellipsoid, c.cylinder, c.cone};
    for (int k = 0; k < 4; ++k)
      EXPECT_EQ(objects[k]->IsInside(IndexToWorld(objects[k], c.index)), expected[k])
        << objects[k]->GetNameOfClass() << " at " << c.index;
  }
}

TEST_P(BoundingObjectKinds, InsideTestAnswersAsIsInsideOnTheBoundaryToo)
{
  // Points near and on the surface of a rotated, scaled object, and the index-space faces: the
  // test read once answers exactly as IsInside, point by point. Without a geometry nothing is
  // inside.
  auto object = GetParam().make();
  PlaceRotatedAndScaled(object);
  // The test is taken once after placement, so it must already reflect the placed geometry.
  const BoundingObject::InsideTest inside = object->GetInsideTest();
  std::mt19937 random(11);
  std::uniform_real_distribution<double> coordinate(-1.2, 1.2);
  int in = 0;
  for (int k = 0; k < 20000; ++k)
  {
    Point3D p = P(coordinate(random), coordinate(random), coordinate(random));
    // Every fourth sample has one coordinate snapped onto the box: k%3 picks the axis and k%8 the
    // sign. So k=8 sets p[2] to 1.0, and k=4 sets p[1] to -1.0.
    if (k % 4 == 0)
      p[k % 3] = k % 8 == 0 ? 1.0 : -1.0; // on a face of the index box
    const Point3D world = IndexToWorld(object, p);
    // ASSERT stops at the first disagreement instead of reporting up to 20000 failures.
    ASSERT_EQ(inside(world), object->IsInside(world)) << p;
    in += inside(world);
  }
  EXPECT_GT(in, 1000);
  // A default-constructed InsideTest answers false, here for the origin.
  EXPECT_FALSE(BoundingObject::InsideTest()(P(0, 0, 0)));
}
