#pragma once

#include "mitkFiberBundle.h"

#include <QSet>
#include <QString>
#include <QStringList>

class vtkCellArray;
class vtkFloatArray;
class vtkLookupTable;
class vtkPoints;

namespace Orvek::Fiber
{
  struct CellList;
}

namespace mitk
{
  class DataNode;
  class LevelWindow;

  // Colour of an HSI triple (hue in degrees, saturation and intensity 0..1) as RGB bytes 0..255.
  template <class T>
  void HSItoRGB(T* hsi, T* rgb);

  // The fiber bundle that data nodes hold: visible fiber ids, the colour coding last applied and
  // the real-time tractography flag.
  class FilteredFiberBundle : public FiberBundle
  {
  public:
    mitkClassMacro(FilteredFiberBundle, FiberBundle);
    static Pointer New();
    mitkNewMacro1Param(Self, vtkPolyData*);
    mitkNewMacro3Param(Self, vtkCellArray*, vtkPoints*, vtkUnsignedCharArray*);

    enum Coloring : int
    {
      ORIENTATION = 0,
      END_POINTS = 1,
      CURVATURE = 2,
      ANATOMY = 3,
      UNIFORM = 4,
      CUSTOM = 5
    };

    explicit FilteredFiberBundle(vtkPolyData* fiberPolyData = nullptr);
    FilteredFiberBundle(vtkCellArray* lines, vtkPoints* points, vtkUnsignedCharArray* colors);
    explicit FilteredFiberBundle(bool realTime);
    ~FilteredFiberBundle() override;

    itk::LightObject::Pointer CreateAnother() const override;

    void ColorFibersByCurvature(bool normalize) override;
    void ColorFibersByOrientation() override;
    void SetFiberColors(vtkSmartPointer<vtkUnsignedCharArray> fiberColors) override;
    void SetFiberColors(float r, float g, float b, float alpha = 255) override;
    void MirrorFibers(unsigned int axis) override;
    using FiberBundle::MirrorFibers;

    QStringList Filters() const;
    QString Filter() const;

    void ExportDataTo(vtkCellArray* lines, vtkPoints* points, vtkUnsignedCharArray* colors) const;
    void ExportDataTo(vtkCellArray* lines, vtkPoints* points, vtkUnsignedCharArray* colors,
                      const QSet<long long>& ids) const;
    void ExportDataRTT(vtkCellArray* lines, vtkPoints* points, vtkUnsignedCharArray* colors) const;

    // A new bundle of the fibers that the bundles show (those ExportDataTo exports: the visible
    // ones, all of a real-time result), in the given order, copied and measured in one pass on
    // the work team. With keepColors each point keeps its colour and the coding is CUSTOM;
    // otherwise the new bundle is coloured by orientation. Throws mitk::Exception when the fibers
    // do not fit in memory.
    static Pointer MergeShownFibers(const std::vector<const FilteredFiberBundle*>& bundles, bool keepColors);
    // The cells of the fibers this bundle shows, in the order MergeShownFibers takes them (see
    // FiberKernels.h for the list).
    Orvek::Fiber::CellList ShownCells() const;

    // Makes m_VisibleFibers the fibers whose bits are set (bit i % 64 of words[i / 64] for fiber i)
    // and keeps the bits: as long as m_VisibleFibers is the set made here, MergeShownFibers reads
    // them instead of the hash set. For owners of such a bitmap (the filtering engine).
    void SetVisibleFibers(const std::uint64_t* words, std::size_t numWords);

    // Recomputes the count and the length statistics over the visible fibers (all fibers of a
    // real-time result, whose whole maximum length it also renews).
    void CalculateStatsUsingVisibility();
    // The longest fiber of the whole bundle, whatever is visible, among those of finite length (a
    // fiber with a point at infinity or not a number has none): GetMaxFiberLength is the
    // visible maximum after CalculateStatsUsingVisibility (0 when none is visible). Renewed by
    // every statistics pass over all fibers (construction, ReplaceFibers, resampling, shuffle)
    // and, for a real-time result, by CalculateStatsUsingVisibility.
    float GetWholeMaxFiberLength() const { return m_WholeMaxFiberLength; }
    void MirrorFibers(const BaseGeometry* geometry, unsigned int axis);
    void Shuffle();
    void DeleteColoring();
    void SetCurrentColorCoding(Coloring coloring) { m_Coloring = coloring; }
    bool IsRealTime() const { return m_RealTime; }

    void ApplyColorCoding(DataNode* fiberNode, const DataNode* anatomyNode, Coloring coloring);
    void UpdateColorCoding(const DataNode* anatomyNode);
    void ColorCodingByEndPoints();
    void ColorFromAnat(const DataNode* anatomyNode);
    void ColorFibersByRGBAnat(const Image* image, const LevelWindow& levelWindow);
    template <typename T>
    void ColorFibersByLUT(PixelType pixelType, const Image* image, vtkLookupTable* lut,
                          const LevelWindow& levelWindow);
    void ColorFibersByArray(vtkFloatArray* values);

  protected:
    void OrientationColorsSet() override { m_Coloring = ORIENTATION; }
    void AllFibersMeasured() override { m_WholeMaxFiberLength = m_MaxFiberLength; }

  private:
    bool m_RealTime = false;
    float m_WholeMaxFiberLength = 0;
    // The bits of the last SetVisibleFibers and a copy of the set it made (sharing its data).
    std::vector<std::uint64_t> m_VisibleBits;
    QSet<long long> m_VisibleBitsOf;
    // Reused by CalculateStatsUsingVisibility: the lengths it sorts and the sort's scratch.
    std::vector<float> m_StatisticsLengths;
    std::vector<std::uint32_t> m_StatisticsScratch;

  public:
    Coloring m_Coloring = ORIENTATION;
    QSet<long long> m_VisibleFibers;
  };
} // namespace mitk
