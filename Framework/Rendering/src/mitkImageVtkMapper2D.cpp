#include "mitkImageVtkMapper2D.h"

#include <mitkDataNode.h>
#include <mitkImage.h>
#include <mitkLevelWindowProperty.h>
#include <mitkLookupTableProperty.h>
#include <mitkProperties.h>
#include <mitkColorProperty.h>
#include <mitkPropertyKeys.h>
#include <mitkVtkResliceInterpolationProperty.h>

#include <vtkActor.h>
#include <vtkImageData.h>
#include <vtkImageMapToColors.h>
#include <vtkImageReslice.h>
#include <vtkImageResliceToColors.h>
#include <vtkLookupTable.h>
#include <vtkMatrix4x4.h>
#include <vtkPlaneSource.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkTexture.h>

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <limits>

mitk::ImageVtkMapper2D::LocalStorage::LocalStorage()
  : m_Reslicer(vtkSmartPointer<vtkImageReslice>::New()),
    m_ColorReslicer(vtkSmartPointer<vtkImageResliceToColors>::New()),
    m_LookupTable(vtkSmartPointer<vtkLookupTable>::New()),
    m_ColorMapper(vtkSmartPointer<vtkImageMapToColors>::New()),
    m_Texture(vtkSmartPointer<vtkTexture>::New()),
    m_Plane(vtkSmartPointer<vtkPlaneSource>::New()),
    m_Mapper(vtkSmartPointer<vtkPolyDataMapper>::New()),
    m_Actor(vtkSmartPointer<vtkActor>::New()),
    m_ResliceAxes(vtkSmartPointer<vtkMatrix4x4>::New()),
    m_PlaneToWorld(vtkSmartPointer<vtkMatrix4x4>::New()),
    m_VolumeToWorld(vtkSmartPointer<vtkMatrix4x4>::New()),
    m_WorldToVolume(vtkSmartPointer<vtkMatrix4x4>::New()),
    m_NewAxes(vtkSmartPointer<vtkMatrix4x4>::New())
{
  for (vtkImageReslice* reslicer : {m_Reslicer.Get(), static_cast<vtkImageReslice*>(m_ColorReslicer.Get())})
  {
    reslicer->SetOutputDimensionality(2);
    reslicer->SetResliceAxes(m_ResliceAxes);
    reslicer->AutoCropOutputOff();
    reslicer->TransformInputSamplingOff();
  }
  // Without a lookup table, colour voxels pass through as RGBA (opaque unless the image has
  // its own alpha); samples outside the image are transparent black.
  m_ColorReslicer->SetOutputFormatToRGBA();
  m_ColorReslicer->SetBackgroundLevel(0.0);

  m_ColorMapper->SetLookupTable(m_LookupTable);
  m_ColorMapper->SetOutputFormatToRGBA();

  m_Texture->RepeatOff();
  m_Texture->EdgeClampOn();
  m_Texture->InterpolateOff();
  m_Texture->SetColorModeToDirectScalars();

  m_Mapper->SetInputConnection(m_Plane->GetOutputPort());
  m_Mapper->ScalarVisibilityOff();
  m_Actor->SetMapper(m_Mapper);
  m_Actor->SetTexture(m_Texture);
  m_Actor->GetProperty()->LightingOff();
  m_Actor->GetProperty()->SetColor(1, 1, 1);
  m_Actor->VisibilityOff();
}

mitk::ImageVtkMapper2D::LocalStorage::~LocalStorage() = default;

namespace
{
  // Bounds, in millimetres along right and down from origin, of the polygon where the plane
  // through origin with the unit normal cuts the box of the geometry; false when it misses the
  // box. The polygon's corners lie on the box's edges; a box corner closer to the plane than
  // rounding counts as on it, so a plane through a face cuts the face.
  bool SliceCutBounds(const mitk::BaseGeometry& box, const mitk::Point3D& origin, const mitk::Vector3D& right,
                      const mitk::Vector3D& down, const mitk::Vector3D& normal, double low[2], double high[2])
  {
    // Each corner along right, along down and its signed distance from the plane.
    double corners[8][3];
    for (int id = 0; id < 8; ++id)
    {
      const mitk::Vector3D offset = box.GetCornerPoint(id) - origin;
      const double distance = offset * normal;
      corners[id][0] = offset * right;
      corners[id][1] = offset * down;
      corners[id][2] = std::abs(distance) <= 1e-9 * offset.GetNorm() ? 0.0 : distance;
    }
    low[0] = low[1] = std::numeric_limits<double>::max();
    high[0] = high[1] = std::numeric_limits<double>::lowest();
    const auto add = [low, high](double u, double v) {
      low[0] = std::min(low[0], u);
      high[0] = std::max(high[0], u);
      low[1] = std::min(low[1], v);
      high[1] = std::max(high[1], v);
    };
    // The twelve edges join corners whose ids differ in one bit.
    for (int id = 0; id < 8; ++id)
      for (int bit = 1; bit < 8; bit <<= 1)
      {
        if ((id & bit) != 0)
          continue;
        const double* a = corners[id];
        const double* b = corners[id | bit];
        if ((a[2] > 0 && b[2] > 0) || (a[2] < 0 && b[2] < 0))
          continue;
        if (a[2] == b[2])  // the edge lies in the plane
        {
          add(a[0], a[1]);
          add(b[0], b[1]);
          continue;
        }
        const double t = a[2] / (a[2] - b[2]);
        add(a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]));
      }
    return low[0] <= high[0];
  }

  // Whether the centres of the samples first to last - 1 along right and down (step apart,
  // the first centred half a step from origin) all lie in the volume the reslicer samples:
  // voxel centres 0 to n - 1 and half a voxel around them. The volume is convex, so the four
  // corner samples decide; a centre closer to its border than rounding does not count.
  bool SamplesInside(const mitk::BaseGeometry& geometry, vtkImageData* volume, const mitk::Point3D& origin,
                     const mitk::Vector3D& right, const mitk::Vector3D& down, const int first[2], const int last[2],
                     const double step[2])
  {
    int extent[6];
    volume->GetExtent(extent);
    for (int corner = 0; corner < 4; ++corner)
    {
      const double u = ((corner & 1) != 0 ? last[0] - 0.5 : first[0] + 0.5) * step[0];
      const double v = ((corner & 2) != 0 ? last[1] - 0.5 : first[1] + 0.5) * step[1];
      mitk::Point3D index;
      geometry.WorldToIndex(origin + right * u + down * v, index);
      for (int a = 0; a < 3; ++a)
        if (!(index[a] > extent[2 * a] - 0.5 + 1e-6 && index[a] < extent[2 * a + 1] + 0.5 - 1e-6))
          return false;
    }
    return true;
  }

  // Samples the volume on the slice's grid of samples, first to last - 1, with the
  // interpolation mode of the "reslice interpolation" property.
  void SetUpReslicer(vtkImageReslice* reslicer, vtkImageData* volume, const int first[2], const int last[2],
                     const double step[2], int interpolation)
  {
    if (reslicer->GetInput() != volume)
      reslicer->SetInputData(volume);
    reslicer->SetOutputExtent(first[0], last[0] - 1, first[1], last[1] - 1, 0, 0);
    reslicer->SetOutputOrigin(step[0] / 2.0, step[1] / 2.0, 0.0);
    reslicer->SetOutputSpacing(step[0], step[1], 1.0);
    switch (interpolation)
    {
      case mitk::VtkResliceInterpolationProperty::Linear:
        reslicer->SetInterpolationModeToLinear();
        break;
      case mitk::VtkResliceInterpolationProperty::Cubic:
        reslicer->SetInterpolationModeToCubic();
        break;
      default:
        reslicer->SetInterpolationModeToNearestNeighbor();
        break;
    }
  }
}

mitk::ImageVtkMapper2D::ImageVtkMapper2D() = default;
mitk::ImageVtkMapper2D::~ImageVtkMapper2D() = default;

const mitk::Image* mitk::ImageVtkMapper2D::GetInput()
{
  DataNode* node = GetDataNode();
  return node ? dynamic_cast<const Image*>(node->GetData()) : nullptr;
}

vtkProp* mitk::ImageVtkMapper2D::GetVtkProp(BaseRenderer* renderer)
{
  return m_LSH.GetLocalStorage(renderer)->m_Actor;
}

void mitk::ImageVtkMapper2D::UpdateLookupTable(LocalStorage* storage, BaseRenderer* renderer, const Image* image,
                                               bool binary)
{
  DataNode* node = GetDataNode();
  LevelWindow levelWindow;
  if (auto* lwp = dynamic_cast<LevelWindowProperty*>(node->GetProperty(PropertyKeys::LevelWindow, renderer)))
    levelWindow = lwp->GetLevelWindow();
  else
    levelWindow.SetAuto(image);

  float color[3] = {1.0f, 1.0f, 1.0f};
  node->GetColor(color, renderer, PropertyKeys::Color);
  auto* lutProperty = dynamic_cast<LookupTableProperty*>(node->GetProperty(PropertyKeys::LookupTable, renderer));
  const LookupTable* lut = lutProperty ? lutProperty->GetLookupTable().GetPointer() : nullptr;
  const itk::ModifiedTimeType lutTime = lut ? lut->GetMTime() : 0;

  const std::array<double, 8> key = {levelWindow.GetLowerWindowBound(),
                                     levelWindow.GetUpperWindowBound(),
                                     binary ? 1.0 : 0.0,
                                     color[0],
                                     color[1],
                                     color[2],
                                     static_cast<double>(reinterpret_cast<std::uintptr_t>(lut)),
                                     static_cast<double>(lutTime)};
  if (storage->m_HasLookupKey && key == storage->m_LookupKey)
    return;
  storage->m_LookupKey = key;
  storage->m_HasLookupKey = true;

  vtkLookupTable* table = storage->m_LookupTable;
  if (binary)
  {
    table->SetNumberOfTableValues(2);
    table->SetTableRange(0.0, 1.0);
    table->SetTableValue(0, 0.0, 0.0, 0.0, 0.0);
    table->SetTableValue(1, color[0], color[1], color[2], 1.0);
  }
  else if (lut && lut->GetVtkLookupTable())
  {
    table->DeepCopy(lut->GetVtkLookupTable());
    table->SetRange(levelWindow.GetLowerWindowBound(), levelWindow.GetUpperWindowBound());
  }
  else
  {
    table->SetNumberOfTableValues(256);
    table->SetTableRange(levelWindow.GetLowerWindowBound(), levelWindow.GetUpperWindowBound());
    for (int i = 0; i < 256; ++i)
    {
      const double g = i / 255.0;
      table->SetTableValue(i, g, g, g, 1.0);
    }
  }
  table->SetNanColor(0.0, 0.0, 0.0, 0.0);
  table->Modified();
}

void mitk::ImageVtkMapper2D::GenerateDataForRenderer(BaseRenderer* renderer)
{
  LocalStorage* storage = m_LSH.GetLocalStorage(renderer);
  DataNode* node = GetDataNode();
  const Image* image = GetInput();
  const PlaneGeometry* plane = renderer->GetCurrentWorldPlaneGeometry();
  if (!node || !image || !image->IsInitialized() || !plane || !IsVisible(renderer))
  {
    storage->m_Actor->VisibilityOff();
    return;
  }
  const int t = renderer->GetTimeStep(image);
  vtkImageData* volume = t >= 0 ? image->GetVtkImageData(t) : nullptr;
  const BaseGeometry* geometry = t >= 0 ? image->GetGeometry(static_cast<unsigned int>(t)) : nullptr;
  if (!volume || !geometry)
  {
    storage->m_Actor->VisibilityOff();
    return;
  }

  const int components = volume->GetNumberOfScalarComponents();
  const bool directColors = volume->GetScalarType() == VTK_UNSIGNED_CHAR && (components == 3 || components == 4);
  bool binary = false;
  node->GetBoolProperty(PropertyKeys::Binary, binary, renderer);

  // Plane frame: unit axes and extent in millimetres.
  Vector3D right = plane->GetMatrixColumn(0);
  Vector3D down = plane->GetMatrixColumn(1);
  const auto& pb = plane->GetBounds();
  const double width = right.GetNorm() * (pb[1] - pb[0]);
  const double height = down.GetNorm() * (pb[3] - pb[2]);
  if (!(width > 0) || !(height > 0))
  {
    storage->m_Actor->VisibilityOff();
    return;
  }
  const double planeSpacingRight = right.GetNorm();
  const double planeSpacingDown = down.GetNorm();
  right.Normalize();
  down.Normalize();
  Vector3D normal = itk::CrossProduct(right, down);
  normal.Normalize();
  Point3D origin;
  {
    Point3D cornerIndex;
    cornerIndex[0] = pb[0];
    cornerIndex[1] = pb[2];
    cornerIndex[2] = 0;
    plane->IndexToWorld(cornerIndex, origin);
  }

  // Sample at the finer of the plane's and the image's resolution.
  const Vector3D imageSpacing = geometry->GetSpacing();
  if (!(imageSpacing[0] > 0) || !(imageSpacing[1] > 0) || !(imageSpacing[2] > 0))
  {
    storage->m_Actor->VisibilityOff();
    return;
  }
  const double finest = std::min({imageSpacing[0], imageSpacing[1], imageSpacing[2]});
  const double px = std::min(planeSpacingRight, finest > 0 ? finest : planeSpacingRight);
  const double py = std::min(planeSpacingDown, finest > 0 ? finest : planeSpacingDown);
  // Only the part of the plane that cuts the image's box is sampled, on the plane's grid of
  // samples: a plane as wide as far-off data (a damaged file's) would otherwise ask for more
  // samples than memory holds, and a plane that misses the image has nothing to draw.
  double low[2], high[2];
  if (!SliceCutBounds(*geometry, origin, right, down, normal, low, high))
  {
    storage->m_Actor->VisibilityOff();
    return;
  }
  const double samples[2] = {std::ceil(width / px - 1e-6), std::ceil(height / py - 1e-6)};
  const double step[2] = {px, py};
  int first[2], last[2];
  for (int a = 0; a < 2; ++a)
  {
    const double total = std::clamp(samples[a], 1.0, static_cast<double>(std::numeric_limits<int>::max()));
    first[a] = static_cast<int>(std::clamp(std::floor(low[a] / step[a]), 0.0, total));
    last[a] = static_cast<int>(std::clamp(std::ceil(high[a] / step[a]), 0.0, total));
  }
  if (!(last[0] > first[0]) || !(last[1] > first[1]))
  {
    storage->m_Actor->VisibilityOff();
    return;
  }

  // Reslice axes: plane millimetres (u, v, 0) -> coordinates of the VTK volume (index * spacing).
  vtkMatrix4x4* planeToWorld = storage->m_PlaneToWorld;
  for (int r = 0; r < 3; ++r)
  {
    planeToWorld->SetElement(r, 0, right[r]);
    planeToWorld->SetElement(r, 1, down[r]);
    planeToWorld->SetElement(r, 2, normal[r]);
    planeToWorld->SetElement(r, 3, origin[r]);
  }
  vtkMatrix4x4* indexToWorld = storage->m_VolumeToWorld;
  const auto matrix = geometry->GetIndexToWorldTransform()->GetMatrix();
  const auto offset = geometry->GetIndexToWorldTransform()->GetOffset();
  for (int r = 0; r < 3; ++r)
  {
    for (int c = 0; c < 3; ++c)
      indexToWorld->SetElement(r, c, matrix[r][c] / imageSpacing[c]);
    indexToWorld->SetElement(r, 3, offset[r]);
  }
  // indexToWorld now maps VTK volume coordinates (index * spacing) to world.
  vtkMatrix4x4* worldToVolume = storage->m_WorldToVolume;
  vtkMatrix4x4::Invert(indexToWorld, worldToVolume);
  vtkMatrix4x4* axes = storage->m_NewAxes;
  vtkMatrix4x4::Multiply4x4(worldToVolume, planeToWorld, axes);
  bool axesChanged = false;
  for (int i = 0; i < 4 && !axesChanged; ++i)
    for (int j = 0; j < 4; ++j)
      if (axes->GetElement(i, j) != storage->m_ResliceAxes->GetElement(i, j))
      {
        axesChanged = true;
        break;
      }
  if (axesChanged)
    storage->m_ResliceAxes->DeepCopy(axes);

  int interpolation = VtkResliceInterpolationProperty::Nearest;
  if (auto* ip = dynamic_cast<VtkResliceInterpolationProperty*>(node->GetProperty("reslice interpolation", renderer)))
    interpolation = ip->GetInterpolation();

  // Colour slices with samples outside the image need an alpha channel to leave them clear.
  const bool clearBorder = directColors && !SamplesInside(*geometry, volume, origin, right, down, first, last, step);
  vtkImageReslice* reslicer = clearBorder ? storage->m_ColorReslicer.Get() : storage->m_Reslicer.Get();
  SetUpReslicer(reslicer, volume, first, last, step, interpolation);
  if (directColors)
  {
    if (!clearBorder)
    {
      reslicer->SetOutputScalarType(-1);
      reslicer->SetBackgroundLevel(0.0);
    }
    storage->m_Texture->SetInputConnection(reslicer->GetOutputPort());
  }
  else
  {
    // Outside the volume the reslicer writes NaN, which the lookup table makes transparent.
    reslicer->SetOutputScalarType(VTK_FLOAT);
    reslicer->SetBackgroundLevel(std::numeric_limits<double>::quiet_NaN());
    UpdateLookupTable(storage, renderer, image, binary);
    storage->m_ColorMapper->SetInputConnection(reslicer->GetOutputPort());
    storage->m_ColorMapper->SetActiveComponent(0);
    storage->m_Texture->SetInputConnection(storage->m_ColorMapper->GetOutputPort());
  }

  bool textureInterpolation = false;
  node->GetBoolProperty("texture interpolation", textureInterpolation, renderer);
  storage->m_Texture->SetInterpolate(textureInterpolation);

  // The slice lies a little behind the plane so that contours drawn in the plane stay in
  // front; higher layers lie closer to the plane.
  int layer = 0;
  node->GetIntProperty(PropertyKeys::Layer, layer, renderer);
  layer = std::max(0, std::min(layer, 999));
  const double depth = 0.1 - layer * 1e-4;
  const Point3D p0 = origin + right * (first[0] * px) + down * (first[1] * py) + normal * depth;
  const Point3D p1 = p0 + right * ((last[0] - first[0]) * px);
  const Point3D p2 = p0 + down * ((last[1] - first[1]) * py);
  storage->m_Plane->SetOrigin(p0[0], p0[1], p0[2]);
  storage->m_Plane->SetPoint1(p1[0], p1[1], p1[2]);
  storage->m_Plane->SetPoint2(p2[0], p2[1], p2[2]);

  float opacity = 1.0f;
  node->GetOpacity(opacity, renderer, PropertyKeys::Opacity);
  storage->m_Actor->GetProperty()->SetOpacity(opacity);
  storage->m_Actor->VisibilityOn();
  storage->m_LastUpdateTime.Modified();
}

void mitk::ImageVtkMapper2D::SetDefaultProperties(DataNode* node, BaseRenderer* renderer, bool overwrite)
{
  if (!node)
    return;
  VtkMapper::SetDefaultProperties(node, renderer, overwrite);
  node->AddProperty(PropertyKeys::Opacity, FloatProperty::New(1.0f), renderer, overwrite);
  node->AddProperty(PropertyKeys::Color, ColorProperty::New(1.0f, 1.0f, 1.0f), renderer, overwrite);
  node->AddProperty(PropertyKeys::Binary, BoolProperty::New(false), renderer, overwrite);
  node->AddProperty("reslice interpolation", VtkResliceInterpolationProperty::New(), renderer, overwrite);
  node->AddProperty("texture interpolation", BoolProperty::New(false), renderer, overwrite);
  auto* image = dynamic_cast<Image*>(node->GetData());
  if (image && image->IsInitialized() && (overwrite || !node->GetProperty(PropertyKeys::LevelWindow, renderer)))
  {
    LevelWindow levelWindow;
    levelWindow.SetAuto(image);
    node->SetProperty(PropertyKeys::LevelWindow, LevelWindowProperty::New(levelWindow), renderer);
  }
}
