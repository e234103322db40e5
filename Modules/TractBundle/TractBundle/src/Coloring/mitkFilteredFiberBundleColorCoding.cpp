/*
 * Chooses and applies the colour coding of a filtered fiber bundle: orientation, end points,
 * curvature, anatomy, or one uniform colour. ApplyColorCoding records the choice on the fiber node
 * and colours; UpdateColorCoding recolours by the stored m_Coloring. The anatomy path reads the
 * anatomy node's lookup table, level window and an optional RGB image. An RGB image goes through
 * an RGB→HSI→RGB round trip that puts the level window on the intensity. Any other image indexes
 * the lookup table directly with its voxel values. HSItoRGB serves the RGB path, and
 * ColorFibersByArray turns one value per fiber into per-point colours through SetFiberColors.
 */
#include "mitkFilteredFiberBundle.h"

#include "FiberArrays.h"
#include "FiberKernels.h"
#include "ImageSampling.h"
#include "ValueColorTable.h"

#include <mitkPropertyKeys.h>
#include <OrvekPropertyKeys.h>
#include <mitkDataNode.h>
#include <mitkException.h>
#include <mitkImage.h>
#include <mitkImageReadAccessor.h>
#include <mitkLevelWindow.h>
#include <mitkLevelWindowProperty.h>
#include <mitkLookupTable.h>
#include <mitkLookupTableProperty.h>
#include <mitkPixelType.h>
#include <mitkSmartPointerProperty.h>

#include <vtkFloatArray.h>
#include <vtkLookupTable.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

using namespace Orvek::Fiber;

namespace
{
  constexpr double Pi = 3.141592653589793;

} // namespace

// Takes hue in degrees in [0, 360) and saturation and intensity in [0, 1], and writes channels on
// the 0–255 scale, clamped. In each 120° sector one channel is (1 - S)·I, one comes from k, and
// the third is 3I minus the other two, so the three channels sum to 3I before scaling. Example: H
// 0, S 0, I 0.5 gives r = k(0) = 0.5, b = 0.5, g = 1.5 - 1 = 0.5, a grey of 127.5 in each channel.
template <class T>
void mitk::HSItoRGB(T* hsi, T* rgb)
{
  const T H = hsi[0], S = hsi[1], I = hsi[2];
  const T x = (1 - S) * I;
  auto k = [&](T h) { return I * (1 + S * std::cos(h * Pi / 180.0) / std::cos((60 - h) * Pi / 180.0)); };
  T r, g, b;
  if (H < 120)
  {
    r = k(H);
    b = x;
    g = 3 * I - (r + b);
  }
  else if (H < 240)
  {
    r = x;
    g = k(H - 120);
    b = 3 * I - (r + g);
  }
  else
  {
    g = x;
    b = k(H - 240);
    r = 3 * I - (g + b);
  }
  const T out[3] = {r, g, b};
  for (int c = 0; c < 3; ++c)
  {
    T v = out[c] * 255;
    rgb[c] = v > 255 ? T(255) : (v > 0 ? v : T(0));
  }
}

// The double instance is the one ColorFibersByRGBAnat calls.
template void mitk::HSItoRGB<double>(double*, double*);

void mitk::FilteredFiberBundle::ApplyColorCoding(DataNode* fiberNode, const DataNode* anatomyNode, Coloring coloring)
{
  // The coding is stored on the node before colouring, even for a value that the switch ignores.
  if (fiberNode)
    fiberNode->SetIntProperty(Orvek::PropertyKeys::ColorCoding, coloring);
  switch (coloring)
  {
    case ORIENTATION: ColorFibersByOrientation(); break;
    case END_POINTS: ColorCodingByEndPoints(); break;
    case CURVATURE: ColorFibersByCurvature(true); break;
    case ANATOMY: ColorFromAnat(anatomyNode); break;
    case UNIFORM:
    {
      // Starts white; the node's colour, when read, replaces it.
      float rgb[3] = {1, 1, 1};
      if (fiberNode)
        fiberNode->GetColor(rgb);
      SetFiberColors(255 * rgb[0], 255 * rgb[1], 255 * rgb[2], 255);
      break;
    }
    default: break;
  }
}

void mitk::FilteredFiberBundle::UpdateColorCoding(const DataNode* anatomyNode)
{
  // UNIFORM is not recoloured here: it falls to the default case and keeps its colours.
  switch (m_Coloring)
  {
    case ORIENTATION: ColorFibersByOrientation(); break;
    case END_POINTS: ColorCodingByEndPoints(); break;
    case CURVATURE: ColorFibersByCurvature(true); break;
    case ANATOMY: ColorFromAnat(anatomyNode); break;
    default: break;
  }
}

// Colours a whole fiber by the direction from its first to its last point. Absolute components map
// to RGB, so the fiber's direction sign does not matter. Example: from (0, 0, 0) to (3, 0, 4) the
// unit vector is (0.6, 0, 0.8), which gives the colour (153, 0, 204, 255).
void mitk::FilteredFiberBundle::ColorCodingByEndPoints()
{
  const vtkIdType numPoints = m_FiberPolyData->GetPoints() ? m_FiberPolyData->GetNumberOfPoints() : 0;
  if (m_FiberColors == nullptr)
    m_FiberColors = GetNewColorArray(static_cast<unsigned int>(numPoints));
  FiberLines fibers(m_FiberPolyData);
  PointCoords coords(m_FiberPolyData->GetPoints());
  unsigned char* rgba = EnsureColorTuples(m_FiberColors, numPoints);
  const vtkIdType numTuples = m_FiberColors->GetNumberOfTuples();
  const vtkIdType numCells = fibers.NumberOfCells();
  RunBlocks(static_cast<size_t>(numCells), FiberBlock, [&](size_t first, size_t last, unsigned int) {
    for (vtkIdType i = static_cast<vtkIdType>(first); i < static_cast<vtkIdType>(last); ++i)
    {
      const vtkIdType n = fibers.Size(i);
      if (n < 1)
        continue;
      const CellIds ids = fibers.Ids(i);
      double a[3] = {0, 0, 0}, b[3] = {0, 0, 0};
      // An endpoint with an invalid id stays at the origin.
      if (coords.Valid(ids[0]))
        coords.Get(ids[0], a);
      if (coords.Valid(ids[n - 1]))
        coords.Get(ids[n - 1], b);
      double d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
      const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      // A fiber whose ends meet, within epsilon, is left unnormalised; its near-zero vector makes
      // it black.
      if (!(length < std::numeric_limits<double>::epsilon()))
        for (double& c : d)
          c *= 1.0 / length;
      const unsigned char color[4] = {SaturatedByte(255 * std::fabs(d[0])), SaturatedByte(255 * std::fabs(d[1])),
                                      SaturatedByte(255 * std::fabs(d[2])), 255};
      for (vtkIdType j = 0; j < n; ++j)
        if (ids[j] >= 0 && ids[j] < numTuples)
          std::memcpy(rgba + 4 * ids[j], color, 4);
    }
  });
  m_FiberColors->Modified();
  // Only this coding records itself in m_Coloring here; orientation and curvature do not.
  m_Coloring = END_POINTS;
  m_UpdateTime2D.Modified();
  m_UpdateTime3D.Modified();
}

void mitk::FilteredFiberBundle::ColorFromAnat(const DataNode* anatomyNode)
{
  // Returns silently without a node, a lookup table property, a table, or an initialised image,
  // and leaves m_Coloring unchanged.
  if (anatomyNode == nullptr)
    return;
  auto* lutProperty = dynamic_cast<LookupTableProperty*>(anatomyNode->GetProperty(mitk::PropertyKeys::LookupTable));
  if (lutProperty == nullptr || lutProperty->GetLookupTable().IsNull())
    return;
  auto* image = dynamic_cast<Image*>(anatomyNode->GetData());
  if (image == nullptr || !image->IsInitialized())
    return;

  LevelWindow levelWindow;
  // Without the property, the level window keeps its default bounds.
  if (auto* lw = dynamic_cast<LevelWindowProperty*>(anatomyNode->GetProperty(mitk::PropertyKeys::LevelWindow)))
    levelWindow = lw->GetLevelWindow();

  Image* rgbImage = nullptr;
  // An RGB image cached on the node wins. Without one, the image itself is used when it is 3D with
  // 3 components.
  if (auto* cached = dynamic_cast<SmartPointerProperty*>(anatomyNode->GetProperty(Orvek::PropertyKeys::TessorRGBImage)))
    rgbImage = dynamic_cast<Image*>(cached->GetSmartPointer().GetPointer());
  if (rgbImage == nullptr && image->GetDimension() == 3 && image->GetPixelType().GetNumberOfComponents() == 3)
    rgbImage = image;

  LookupTable::Pointer lut = lutProperty->GetLookupTable();
  // A grayscale table is swapped for JET spanning the level window, but only for the scalar path.
  if (lut->GetActiveTypeAsString() == "Grayscale" && rgbImage == nullptr)
  {
    lut = LookupTable::New();
    lut->SetType(LookupTable::JET);
    lut->GetVtkLookupTable()->SetTableRange(levelWindow.GetLowerWindowBound(), levelWindow.GetUpperWindowBound());
  }

  if (m_FiberColors == nullptr)
    m_FiberColors = GetNewColorArray(static_cast<unsigned int>(m_FiberPolyData->GetNumberOfPoints()));

  if (rgbImage != nullptr)
    ColorFibersByRGBAnat(rgbImage, levelWindow);
  else
  {
    const PixelType& type = image->GetPixelType();
    vtkLookupTable* table = lut->GetVtkLookupTable();
    using C = itk::CommonEnums::IOComponent;
    switch (type.GetComponentType())
    {
      case C::UCHAR: ColorFibersByLUT<unsigned char>(type, image, table, levelWindow); break;
      case C::CHAR: ColorFibersByLUT<char>(type, image, table, levelWindow); break;
      case C::USHORT: ColorFibersByLUT<unsigned short>(type, image, table, levelWindow); break;
      case C::SHORT: ColorFibersByLUT<short>(type, image, table, levelWindow); break;
      case C::UINT: ColorFibersByLUT<unsigned int>(type, image, table, levelWindow); break;
      case C::INT: ColorFibersByLUT<int>(type, image, table, levelWindow); break;
      case C::ULONG: ColorFibersByLUT<unsigned long>(type, image, table, levelWindow); break;
      case C::LONG: ColorFibersByLUT<long>(type, image, table, levelWindow); break;
      case C::FLOAT: ColorFibersByLUT<float>(type, image, table, levelWindow); break;
      case C::DOUBLE: ColorFibersByLUT<double>(type, image, table, levelWindow); break;
      default: break;
    }
  }
  // Set even when the pixel type matched no case and nothing was coloured.
  m_Coloring = ANATOMY;
  m_UpdateTime2D.Modified();
  m_UpdateTime3D.Modified();
}

void mitk::FilteredFiberBundle::ColorFibersByRGBAnat(const Image* image, const LevelWindow& levelWindow)
{
  if (image == nullptr || !image->IsInitialized() || image->GetGeometry(0) == nullptr)
    return;
  const PixelType& type = image->GetPixelType();
  // Only 8-bit, 3-component pixels are read; anything else throws.
  if (type.GetComponentType() != itk::CommonEnums::IOComponent::UCHAR || type.GetNumberOfComponents() != 3)
    mitkThrow() << "Colouring from an RGB anatomy needs 8-bit RGB pixels, not " << type.GetTypeAsString();

  ImageReadAccessor accessor(image, image->GetVolumeData(0));
  const unsigned char* voxels = static_cast<const unsigned char*>(accessor.GetData());
  const VoxelLookup lookup(image->GetGeometry(0), image->GetDimensions());
  const double lower = levelWindow.GetLowerWindowBound();
  const double upper = levelWindow.GetUpperWindowBound();
  // The window maps linearly to 0–255, and a zero-width window gives scale and offset 0. Example:
  // window 0..510 gives scale 0.5, so a white voxel (mean 1) gets the value 127.5 and intensity
  // 0.5.
  const double scale = upper - lower > 0 ? 255.0 / (upper - lower) : 0.0;
  const double offset = -lower * scale;

  vtkPoints* pts = m_FiberPolyData->GetPoints();
  const vtkIdType numPoints = pts ? pts->GetNumberOfPoints() : 0;
  if (m_FiberColors == nullptr)
    m_FiberColors = GetNewColorArray(static_cast<unsigned int>(numPoints));
  unsigned char* rgba = EnsureColorTuples(m_FiberColors, numPoints);
  PointCoords coords(pts);
  RunBlocks(static_cast<size_t>(numPoints), PointBlock, [&](size_t first, size_t last, unsigned int) {
    for (vtkIdType p = static_cast<vtkIdType>(first); p < static_cast<vtkIdType>(last); ++p)
    {
      double w[3];
      coords.Get(p, w);
      unsigned char* out = rgba + 4 * p;
      // Points outside the image become transparent black.
      if (!lookup.Inside(w))
      {
        out[0] = out[1] = out[2] = out[3] = 0;
        continue;
      }
      const unsigned char* v = voxels + 3 * lookup.Linear(w);
      const double r = v[0] / 255.0, g = v[1] / 255.0, b = v[2] / 255.0;
      const double m = std::min(r, std::min(g, b));
      const double s = r + g + b;
      // For a grey voxel the acos argument is 0/0; the theta > 0 test below is false for that
      // result, so the hue becomes 0.
      const double theta =
        std::acos(((r - g) + (r - b)) / 2 / std::sqrt((r - g) * (r - g) + (r - b) * (g - b))) * 180 / Pi;
      double hsi[3];
      // When blue exceeds green the hue is reflected to 360 - theta.
      hsi[0] = theta > 0 ? (g >= b ? theta : 360 - theta) : 0.0;
      hsi[1] = s > 0 ? 1 - 3 * m / s : 0.0;
      const double value = (s / 3) * 255 * scale + offset;
      // The mean intensity passes through the window and is clamped to [0, 1] before HSItoRGB,
      // which already returns 0–255.
      hsi[2] = value > 255 ? 1.0 : std::max(0.0, value) / 255;
      double rgb[3];
      HSItoRGB(hsi, rgb);
      out[0] = SaturatedByte(rgb[0]);
      out[1] = SaturatedByte(rgb[1]);
      out[2] = SaturatedByte(rgb[2]);
      out[3] = 255;
    }
  });
  m_FiberColors->Modified();
}

template <typename T>
void mitk::FilteredFiberBundle::ColorFibersByLUT(PixelType, const Image* image, vtkLookupTable* lut,
                                                 const LevelWindow& levelWindow)
{
  if (image == nullptr || lut == nullptr || !image->IsInitialized() || image->GetGeometry(0) == nullptr)
    return;
  const vtkIdType numColors = lut->GetNumberOfTableValues();
  if (numColors < 1)
    return;
  const unsigned char* table = lut->GetTable()->GetPointer(0);
  ImageReadAccessor accessor(image, image->GetVolumeData(0));
  const T* voxels = static_cast<const T*>(accessor.GetData());
  const VoxelLookup lookup(image->GetGeometry(0), image->GetDimensions());
  const double lower = levelWindow.GetLowerWindowBound();
  const double upper = levelWindow.GetUpperWindowBound();
  // Index = (v - lower)·numColors / width + 0.5, truncated and clamped to [0, numColors - 1].
  // Example: 256 colours, window 0..100: v = 50 gives t = 128.5, so index 128, and v = -10 gives
  // index 0.
  const float scale = static_cast<float>(upper - lower > 0 ? numColors / (upper - lower) : 0.0);
  const float offset = static_cast<float>(0.5 - lower * scale);

  vtkPoints* pts = m_FiberPolyData->GetPoints();
  const vtkIdType numPoints = pts ? pts->GetNumberOfPoints() : 0;
  // The colour array is not created here; ColorFromAnat does that before it calls this.
  unsigned char* rgba = EnsureColorTuples(m_FiberColors, numPoints);
  PointCoords coords(pts);
  RunBlocks(static_cast<size_t>(numPoints), PointBlock, [&](size_t first, size_t last, unsigned int) {
    for (vtkIdType p = static_cast<vtkIdType>(first); p < static_cast<vtkIdType>(last); ++p)
    {
      double w[3];
      coords.Get(p, w);
      unsigned char* out = rgba + 4 * p;
      // Unlike the RGB path, points outside the image stay opaque (black).
      if (!lookup.Inside(w))
      {
        out[0] = out[1] = out[2] = 0;
        out[3] = 255;
        continue;
      }
      const T v = voxels[lookup.Linear(w)];
      double t;
      // Double voxels are mapped in double; every other type is mapped in float arithmetic and
      // then widened.
      if (std::is_same<T, double>::value)
        t = static_cast<double>(v) * scale + offset;
      else
        t = static_cast<float>(static_cast<float>(v) * scale + offset);
      vtkIdType index = 0;
      if (t >= static_cast<double>(numColors - 1))
        index = numColors - 1;
      else if (t > 0)
        index = static_cast<vtkIdType>(t);
      std::memcpy(out, table + 4 * index, 4);
    }
  });
  m_FiberColors->Modified();
}

void mitk::FilteredFiberBundle::ColorFibersByArray(vtkFloatArray* values)
{
  FiberLines fibers(m_FiberPolyData);
  const vtkIdType n = fibers.NumberOfCells();
  const vtkIdType available = values ? std::min<vtkIdType>(n, values->GetNumberOfTuples()) : 0;
  // Minimum and maximum over the fibers that have a value. A spread under 1e-5, or one that is not
  // a number, falls back to 0..1.
  float minValue = 0, maxValue = 0;
  for (vtkIdType i = 0; i < available; ++i)
  {
    const float v = values->GetValue(i);
    if (i == 0 || v < minValue)
      minValue = i == 0 ? v : std::min(minValue, v);
    if (i == 0 || v > maxValue)
      maxValue = i == 0 ? v : std::max(maxValue, v);
  }
  if (!(std::fabs(maxValue - minValue) >= 1e-5f))
  {
    minValue = 0;
    maxValue = 1;
  }
  auto lut = ValueColorTable::MakeDefault();
  const ValueColorTable table(lut);

  // Colours follow the points: each fiber's colour goes to its own point ids.
  const vtkIdType numPoints = m_FiberPolyData->GetPoints() ? m_FiberPolyData->GetNumberOfPoints() : 0;
  auto colors = GetNewColorArray(static_cast<unsigned int>(numPoints));
  unsigned char* rgba = EnsureColorTuples(colors, numPoints);
  RunBlocks(static_cast<size_t>(n), FiberBlock, [&](size_t first, size_t last, unsigned int) {
    for (vtkIdType i = static_cast<vtkIdType>(first); i < static_cast<vtkIdType>(last); ++i)
    {
      // A fiber without a value takes the colour of the minimum.
      const float value = i < available ? values->GetValue(i) : minValue;
      // Example: values 2, 4 and 6 give the fiber with 4 the fraction 0.5, and the table is read
      // at 0.5.
      const float u = (value - minValue) / (maxValue - minValue);
      unsigned char color[4];
      table.Color(1.0 - u, color);
      color[3] = 255;
      const CellIds ids = fibers.Ids(i);
      for (vtkIdType j = 0; j < fibers.Size(i); ++j)
        if (ids[j] >= 0 && ids[j] < numPoints)
          std::memcpy(rgba + 4 * ids[j], color, 4);
    }
  });
  // colors is a new array, not the bundle's, so SetFiberColors copies it into m_FiberColors and
  // stamps the update times.
  this->SetFiberColors(colors);
}
