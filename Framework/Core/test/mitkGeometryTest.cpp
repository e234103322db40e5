/*
 * Tests Geometry3D index-to-world mapping, spacing, voxel-centred image geometry against
 * corner-based non-image geometry, corner order, spacing changes, modification times, the VTK
 * transform and cloning. It also covers per-time-step geometries in images, plane geometries,
 * proportional time geometries and bounding-box equality. MakeGeometry builds a transform from a
 * row-major direction matrix, a spacing and an origin, with index bounds 0..size, and a shared
 * table of five such cases drives several tests. Rotated, flipped and permuted directions check
 * that results follow the matrix columns and not the axes.
 */
#include "mitkException.h"
#include "mitkGeometry3D.h"
#include "mitkImage.h"
#include "mitkLog.h"
#include "mitkPlaneGeometry.h"
#include "mitkProportionalTimeGeometry.h"

#include <vtkLinearTransform.h>
#include <vtkMatrix4x4.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
  // Geometry with the given direction columns scaled by the spacing, origin and bounds.
  mitk::Geometry3D::Pointer MakeGeometry(const double direction[9], const double spacing[3], const double origin[3],
                                         bool image, unsigned int size = 4)
  {
    // Sets m[r][c] = direction[3r+c]*spacing[c], so column c is direction column c scaled by
    // spacing c. For example, RotZ30 with spacing 0.5 gives column 0 as (0.433, 0.25, 0), of
    // length 0.5.
    auto geometry = mitk::Geometry3D::New();
    auto transform = mitk::AffineTransform3D::New();
    mitk::AffineTransform3D::MatrixType m;
    mitk::AffineTransform3D::OutputVectorType o;
    for (int r = 0; r < 3; ++r)
    {
      for (int c = 0; c < 3; ++c)
        m[r][c] = direction[3 * r + c] * spacing[c];
      o[r] = origin[r];
    }
    transform->SetMatrix(m);
    transform->SetOffset(o);
    geometry->SetIndexToWorldTransform(transform);
    // Bounds are in index units, 0..size on each axis, whatever the spacing.
    mitk::BoundsArrayType bounds;
    for (int i = 0; i < 3; ++i)
    {
      bounds[2 * i] = 0;
      bounds[2 * i + 1] = size;
    }
    geometry->SetBounds(bounds);
    geometry->SetImageGeometry(image);
    return geometry;
  }

  const double c30 = std::cos(M_PI / 6), s30 = std::sin(M_PI / 6);
  const double Identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  // Rotation by 30 degrees about z, stored row-major like every table here.
  const double RotZ30[9] = {c30, -s30, 0, s30, c30, 0, 0, 0, 1};
  const double FlipX[9] = {-1, 0, 0, 0, 1, 0, 0, 0, 1};
  const double FlipXY[9] = {-1, 0, 0, 0, -1, 0, 0, 0, 1};
  // Column 0 is (0,1,0), column 1 is (0,0,1) and column 2 is (1,0,0), so each index axis maps to a
  // different world axis.
  const double Permuted[9] = {0, 0, 1, 1, 0, 0, 0, 1, 0};

  struct GeometryCase
  {
    const char* name;
    const double* direction;
    double spacing[3];
    double origin[3];
  };

  const GeometryCase Cases[] = {
    {"identity, anisotropic", Identity, {1, 2, 3}, {0, 0, 0}},
    {"rotated about z", RotZ30, {0.5, 1, 2}, {10, -5, 3}},
    {"x flipped (negative spacing in the matrix)", FlipX, {2, 2, 2}, {-1, 2, 3}},
    {"x and y flipped", FlipXY, {1.25, 1.25, 1.25}, {90, 126, -72}},
    {"axes permuted", Permuted, {1, 2, 3}, {0, 0, 0}},
  };
}

// For each case, the spacing must come back as the length of each matrix column, and points and
// vectors must survive a round trip. Index (1,0,0) must land one spacing along the first direction
// column.
TEST(Geometry, SpacingIsTheColumnLengthAndConversionsRoundTrip)
{
  for (const auto& c : Cases)
  {
    auto g = MakeGeometry(c.direction, c.spacing, c.origin, true);
    const mitk::Vector3D spacing = g->GetSpacing();
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(spacing[i], c.spacing[i], 1e-12) << c.name;

    mitk::Point3D index;
    mitk::FillVector3D(index, 1.5, -2, 3.25);
    mitk::Point3D world, back;
    g->IndexToWorld(index, world);
    g->WorldToIndex(world, back);
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(back[i], index[i], 1e-9) << c.name;

    // Index (1,0,0) lies one spacing along the first direction column.
    mitk::Point3D one;
    mitk::FillVector3D(one, 1, 0, 0);
    g->IndexToWorld(one, world);
    for (int r = 0; r < 3; ++r)
      EXPECT_NEAR(world[r] - c.origin[r], c.direction[3 * r] * c.spacing[0], 1e-12) << c.name;

    mitk::Vector3D v;
    mitk::FillVector3D(v, 0, 1, 0);
    mitk::Vector3D vw, vback;
    g->IndexToWorld(v, vw);
    g->WorldToIndex(vw, vback);
    // Vectors are mapped without the origin. Index vector (0,1,0) therefore has world length
    // spacing[1], for example 2 in the anisotropic identity case.
    EXPECT_NEAR(vw.GetNorm(), c.spacing[1], 1e-12) << c.name;
    EXPECT_NEAR(vback[1], 1.0, 1e-12) << c.name;
  }
}

// Found by fuzzing: the toolkit's SVD never ended on a matrix with a subnormal entry; such an
// entry counts as zero.
TEST(Geometry, SubnormalMatrixEntriesInvertAsZeros)
{
  auto g = mitk::Geometry3D::New();
  auto transform = mitk::AffineTransform3D::New();
  mitk::AffineTransform3D::MatrixType matrix;
  matrix.Fill(0);
  // The value lies below the smallest normal double (about 2.2e-308), so it is subnormal.
  matrix[0][2] = 5.1e-309;
  transform->SetMatrix(matrix);
  g->SetIndexToWorldTransform(transform);
  mitk::Point3D world;
  world.Fill(1);
  mitk::Point3D index;
  // Every index component must come out 0 for world point (1,1,1), as if the matrix were all
  // zeros.
  g->WorldToIndex(world, index);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(index[i], 0.0);
}

// With size 4 the voxel centres are indices 0..3 and the box reaches half a voxel beyond them.
// -0.4999 and 3.4999 are inside, -0.5001 and 3.5 outside, and inside probes round to voxel
// floor(index+0.5); for example, 3.4999 becomes 3.
TEST(Geometry, ImageGeometriesAreVoxelCentred)
{
  for (const auto& c : Cases)
  {
    auto g = MakeGeometry(c.direction, c.spacing, c.origin, true, 4);
    struct Probe
    {
      double index;
      bool inside;
    };
    const Probe probes[] = {{-0.4999, true}, {-0.5001, false}, {0, true}, {3.4999, true}, {3.5, false}};
    for (const auto& p : probes)
    {
      mitk::Point3D idx;
      mitk::FillVector3D(idx, p.index, 1, 1);
      mitk::Point3D world;
      g->IndexToWorld(idx, world);
      EXPECT_EQ(g->IsInside(world), p.inside) << c.name << " index " << p.index;
      itk::Index<3> voxel;
      g->WorldToIndex(world, voxel);
      if (p.inside)
      {
        EXPECT_EQ(voxel[0], static_cast<long>(std::floor(p.index + 0.5))) << c.name;
      }
    }
    // The corners lie half a voxel outside the voxel centres.
    const mitk::Point3D corner = g->GetCornerPoint(0);
    mitk::Point3D expected;
    mitk::Point3D halfBack;
    mitk::FillVector3D(halfBack, -0.5, -0.5, -0.5);
    g->IndexToWorld(halfBack, expected);
    EXPECT_NEAR(corner.EuclideanDistanceTo(expected), 0, 1e-9) << c.name;
    // The four-voxel edges are spacing-scaled orthogonal columns in every case; for the
    // anisotropic identity case the diagonal is 4*sqrt(14), about 14.97.
    EXPECT_NEAR(g->GetDiagonalLength(),
                4 * std::sqrt(c.spacing[0] * c.spacing[0] + c.spacing[1] * c.spacing[1] + c.spacing[2] * c.spacing[2]),
                1e-9)
      << c.name;
  }
}

// Without the image flag, bounds 0..4 at spacing (1,2,3) end exactly at world (4,8,12), and that
// point counts as inside. The z extent is 4*3 = 12.
TEST(Geometry, NonImageGeometriesIncludeBothBounds)
{
  auto g = MakeGeometry(Identity, Cases[0].spacing, Cases[0].origin, false, 4);
  mitk::Point3D p;
  mitk::FillVector3D(p, 4, 8, 12);
  EXPECT_TRUE(g->IsInside(p));
  mitk::FillVector3D(p, 4.01, 8, 12);
  EXPECT_FALSE(g->IsInside(p));
  EXPECT_DOUBLE_EQ(g->GetExtentInMM(2), 12.0);
}

// Bit 2 of the id picks the first-axis side, bit 1 the second and bit 0 the third, with a zero bit
// meaning the front argument is true. Every corner must lie within the world bounds, and id 8 is
// out of range and throws.
TEST(Geometry, CornerOrderAndWorldBounds)
{
  auto g = MakeGeometry(RotZ30, Cases[1].spacing, Cases[1].origin, false, 4);
  const auto bounds = g->GetWorldBounds();
  for (int id = 0; id < 8; ++id)
  {
    const mitk::Point3D p = g->GetCornerPoint(id);
    EXPECT_EQ(p, g->GetCornerPoint((id & 4) == 0, (id & 2) == 0, (id & 1) == 0));
    for (int i = 0; i < 3; ++i)
    {
      EXPECT_GE(p[i], bounds[2 * i] - 1e-12);
      EXPECT_LE(p[i], bounds[2 * i + 1] + 1e-12);
    }
  }
  EXPECT_THROW(g->GetCornerPoint(8), mitk::Exception);
}

// The new spacing rescales the columns but keeps their signs, so FlipX column 0 becomes -0.5 while
// the origin stays at -1. A negative or zero component throws.
TEST(Geometry, SetSpacingKeepsDirectionsAndRefusesNonPositive)
{
  auto g = MakeGeometry(FlipX, Cases[2].spacing, Cases[2].origin, true);
  mitk::Vector3D spacing;
  mitk::FillVector3D(spacing, 0.5, 3, 1);
  g->SetSpacing(spacing);
  EXPECT_NEAR(g->GetMatrixColumn(0)[0], -0.5, 1e-12);
  EXPECT_NEAR(g->GetMatrixColumn(1)[1], 3, 1e-12);
  EXPECT_EQ(g->GetOrigin()[0], -1);
  mitk::FillVector3D(spacing, -1, 1, 1);
  EXPECT_THROW(g->SetSpacing(spacing), mitk::Exception);
  mitk::FillVector3D(spacing, 1, 0, 1);
  EXPECT_THROW(g->SetSpacing(spacing), mitk::Exception);
}

// Each change runs on the state left by the previous one, and each must raise the geometry's
// MTime. The "transform in place" case edits the transform through its getter, so the geometry's
// MTime must reflect its transform.
TEST(Geometry, ModificationTimeMovesOnEveryChange)
{
  auto g = mitk::Geometry3D::New();
  std::vector<std::pair<const char*, std::function<void()>>> changes = {
    {"origin", [&] { mitk::Point3D o; mitk::FillVector3D(o, 1, 2, 3); g->SetOrigin(o); }},
    {"spacing", [&] { mitk::Vector3D s; mitk::FillVector3D(s, 2, 2, 2); g->SetSpacing(s); }},
    {"bounds", [&] { const double b[6] = {0, 2, 0, 2, 0, 2}; g->SetFloatBounds(b); }},
    {"transform in place", [&] { g->GetIndexToWorldTransform()->SetIdentity(); }},
    {"vtk matrix", [&] { auto m = vtkSmartPointer<vtkMatrix4x4>::New(); m->SetElement(0, 3, 5); g->SetIndexToWorldTransformByVtkMatrix(m); }},
    {"image flag", [&] { g->SetImageGeometry(true); }},
  };
  for (const auto& change : changes)
  {
    const auto before = g->GetMTime();
    change.second();
    EXPECT_GT(g->GetMTime(), before) << change.first;
  }
}

// Index (1,2,3) must map to the same point through the VTK transform and through IndexToWorld.
TEST(Geometry, VtkTransformMatchesAndCloneIsIndependent)
{
  auto g = MakeGeometry(RotZ30, Cases[1].spacing, Cases[1].origin, true);
  double in[3] = {1, 2, 3}, out[3];
  g->GetVtkTransform()->TransformPoint(in, out);
  mitk::Point3D p, w;
  mitk::FillVector3D(p, 1, 2, 3);
  g->IndexToWorld(p, w);
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(out[i], w[i], 1e-12);

  mitk::BaseGeometry::Pointer clone = g->Clone();
  EXPECT_STREQ(clone->GetNameOfClass(), "Geometry3D");
  mitk::Point3D o;
  mitk::FillVector3D(o, 0, 0, 0);
  clone->SetOrigin(o);
  // Case 1 has origin x = 10, which must survive moving the clone's origin.
  EXPECT_EQ(g->GetOrigin()[0], 10);
  EXPECT_TRUE(clone->GetImageGeometry());
}

// Switching a non-image geometry to image geometry this way must leave the world bounds unchanged
// to within 1e-9.
TEST(Geometry, ChangingTheImageFlagKeepsTheWorldBox)
{
  auto g = MakeGeometry(RotZ30, Cases[1].spacing, Cases[1].origin, false);
  const auto before = g->GetWorldBounds();
  g->ChangeImageGeometryConsideringOriginOffset(true);
  const auto after = g->GetWorldBounds();
  for (int i = 0; i < 6; ++i)
    EXPECT_NEAR(before[i], after[i], 1e-9);
}

// An image's MTime must rise when only its geometry is changed.
TEST(Geometry, DataModificationTimeIncludesItsGeometry)
{
  auto image = mitk::Image::New();
  const unsigned int dims[3] = {2, 2, 2};
  image->Initialize(mitk::MakeScalarPixelType<float>(), 3, dims);
  const auto before = image->GetMTime();
  mitk::Point3D o;
  mitk::FillVector3D(o, 5, 5, 5);
  image->GetGeometry()->SetOrigin(o);
  EXPECT_GT(image->GetMTime(), before);
}

// A four-dimensional image with three time steps. SetGeometry must give each step its own copy:
// step 0 is not g and differs from step 2, yet step 2 keeps g's origin.
TEST(Geometry, SetGeometryClonesForEveryTimeStep)
{
  auto image = mitk::Image::New();
  const unsigned int dims[4] = {2, 2, 2, 3};
  image->Initialize(mitk::MakeScalarPixelType<short>(), 4, dims);
  auto g = MakeGeometry(FlipXY, Cases[3].spacing, Cases[3].origin, true, 2);
  image->SetGeometry(g);
  ASSERT_EQ(image->GetTimeSteps(), 3u);
  EXPECT_NE(image->GetGeometry(0), g.GetPointer());
  EXPECT_NE(image->GetGeometry(0), image->GetGeometry(2));
  EXPECT_EQ(image->GetGeometry(2)->GetOrigin(), g->GetOrigin());
}

// Width 100 along x and height 50 along y, with z spacing 3. The normal keeps that spacing as its
// length (3) until normalised. Point (20,30,7) maps to (20,30) in the plane, 7 above it, while
// x=120 lies past the width of 100, so Map returns false.
TEST(PlaneGeometry, NormalIsNotNormalisedAndMapRoundTrips)
{
  auto plane = mitk::PlaneGeometry::New();
  mitk::Vector3D right, down, spacing;
  mitk::FillVector3D(right, 100, 0, 0);
  mitk::FillVector3D(down, 0, 50, 0);
  mitk::FillVector3D(spacing, 1, 1, 3);
  plane->InitializeStandardPlane(right, down, &spacing);
  EXPECT_NEAR(plane->GetNormal().GetNorm(), 3.0, 1e-12);
  EXPECT_NEAR(plane->GetNormalNormalized()[2], 1.0, 1e-12);

  mitk::Point3D p;
  mitk::FillVector3D(p, 20, 30, 7);
  mitk::Point2D p2;
  EXPECT_TRUE(plane->Map(p, p2));
  EXPECT_NEAR(p2[0], 20, 1e-9);
  EXPECT_NEAR(p2[1], 30, 1e-9);
  mitk::Point3D back;
  plane->Map(p2, back);
  EXPECT_NEAR(back[2], 0, 1e-9);
  EXPECT_NEAR(plane->SignedDistanceFromPlane(p), 7, 1e-9);
  mitk::FillVector3D(p, 120, 30, 0);
  EXPECT_FALSE(plane->Map(p, p2));
}

// A 10-voxel volume with spacing (1,2,3) gives in-plane extents of 10x20 mm (axial), 20x30 mm
// (sagittal) and 10x30 mm (coronal).
TEST(PlaneGeometry, StandardPlanesThroughAVolume)
{
  const double spacing[3] = {1, 2, 3};
  const double origin[3] = {0, 0, 0};
  auto volume = MakeGeometry(Identity, spacing, origin, true, 10);
  struct Case
  {
    mitk::AnatomicalPlane plane;
    int normalAxis;
    double extent0, extent1;
  };
  const Case cases[] = {{mitk::AnatomicalPlane::Axial, 2, 10, 20},
                        {mitk::AnatomicalPlane::Sagittal, 0, 20, 30},
                        {mitk::AnatomicalPlane::Coronal, 1, 10, 30}};
  for (const auto& c : cases)
  {
    auto plane = mitk::PlaneGeometry::New();
    plane->InitializeStandardPlane(volume, c.plane, 4);
    const mitk::Vector3D n = plane->GetNormalNormalized();
    EXPECT_NEAR(std::abs(n[c.normalAxis]), 1.0, 1e-12);
    EXPECT_NEAR(plane->GetExtentInMM(0), c.extent0, 1e-9);
    EXPECT_NEAR(plane->GetExtentInMM(1), c.extent1, 1e-9);
    // Slice 4 passes through the centre of voxel 4 along the normal axis.
    mitk::Point3D voxel;
    mitk::FillVector3D(voxel, 2, 2, 2);
    // Only the normal-axis index is set to the slice number, 4; the other coordinates stay at 2.
    voxel[c.normalAxis] = 4;
    mitk::Point3D world;
    volume->IndexToWorld(voxel, world);
    EXPECT_NEAR(plane->DistanceFromPlane(world), 0, 1e-9);
  }
}

// Three steps: time point 2.5 falls in step 2, and step 3 is invalid and yields a null geometry.
// Expand raises the count to 5.
TEST(TimeGeometry, ProportionalSteps)
{
  auto tg = mitk::ProportionalTimeGeometry::New();
  tg->Initialize(mitk::Geometry3D::New(), 3);
  EXPECT_EQ(tg->CountTimeSteps(), 3u);
  EXPECT_EQ(tg->TimePointToTimeStep(2.5), 2u);
  EXPECT_FALSE(tg->IsValidTimeStep(3));
  EXPECT_TRUE(tg->GetGeometryForTimeStep(3).IsNull());
  // The reference-free accessor names the same geometries.
  for (mitk::TimeStepType t = 0; t < 3; ++t)
    EXPECT_EQ(tg->GetGeometryPointerForTimeStep(t), tg->GetGeometryForTimeStep(t).GetPointer());
  EXPECT_EQ(tg->GetGeometryPointerForTimeStep(3), nullptr);
  tg->Expand(5);
  EXPECT_EQ(tg->CountTimeSteps(), 5u);
}

TEST(Geometry, BoundingBoxEqualityUsesTheToleranceOnEveryBound)
{
  auto makeBox = [](const mitk::BoundsArrayType& bounds) {
    auto geometry = mitk::Geometry3D::New();
    geometry->SetBounds(bounds);
    // The returned pointer holds its own reference to the box, so the box stays usable after the
    // local geometry is released.
    return mitk::BoundingBox::ConstPointer(geometry->GetBoundingBox());
  };
  const mitk::BoundsArrayType base{{0, 10, -5, 5, 2, 3}};
  auto reference = makeBox(base);
  struct Case
  {
    int bound;
    double shift;
    double eps;
    bool equal;
  };
  // Bound -1 means no shift. A shift of half the tolerance is equal and twice it is not, and the
  // same -0.01 shift on bound 5 fails at eps but passes at 0.1. Each case is checked in both
  // argument orders.
  const Case cases[] = {{-1, 0, mitk::eps, true},     {0, 0.5 * mitk::eps, mitk::eps, true},
                        {1, 2 * mitk::eps, mitk::eps, false}, {5, -0.01, mitk::eps, false},
                        {5, -0.01, 0.1, true},      {3, 1e-4, 1e-3, true}};
  for (const auto& c : cases)
  {
    auto bounds = base;
    if (c.bound >= 0)
      bounds[c.bound] += c.shift;
    auto other = makeBox(bounds);
    EXPECT_EQ(mitk::Equal(*reference, *other, c.eps), c.equal) << "bound " << c.bound << " shift " << c.shift;
    EXPECT_EQ(mitk::Equal(*other, *reference, c.eps), c.equal);
  }

  // With verbose off, a mismatch must log nothing; with verbose on, it must log exactly one line
  // that names bound 4.
  mitk::ScopedLogCapture capture;
  auto bounds = base;
  bounds[4] += 1;
  EXPECT_FALSE(mitk::Equal(*reference, *makeBox(bounds), mitk::eps, false));
  EXPECT_TRUE(capture.Lines().empty());
  EXPECT_FALSE(mitk::Equal(*reference, *makeBox(bounds), mitk::eps, true));
  const auto lines = capture.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("bound 4 differs"), std::string::npos) << lines[0];
}
