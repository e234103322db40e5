#pragma once

#include <mitkBaseData.h>
#include <mitkBaseGeometry.h>

#include <itkPoint.h>
#include <itkTimeStamp.h>

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkUnsignedCharArray.h>

#include <cstdint>
#include <ostream>
#include <vector>

class vtkDoubleArray;

namespace mitk
{
  class Image;
  class PixelType;

  // A tractogram: one polyline cell per fiber, one RGBA colour per point, fiber lengths and
  // their statistics, update stamps for the mappers and an optional reference geometry.
  //
  // Cell storage: the fibers that this library builds (readers, resampling, mirror, shuffle) are
  // float points and a vtkCellArray with 32-bit offsets and connectivity (VTK 9's
  // Use32BitStorage layout); 64-bit ids are used only above 2^31 - 1 point ids. Fiber k's points
  // follow those of fiber k - 1, so the connectivity is 0, 1, 2, ... Poly data handed in from
  // elsewhere is kept as it is; the loops of FiberKernels.h read both storages in place.
  //
  // Identity: the bundle's poly data object never changes after construction. Replacing the
  // fibers (ReplaceFibers, SetFiberPolyData, resampling, mirror, shuffle) replaces its contents,
  // so whoever holds GetFiberPolyData() sees the new fibers.
  class FiberBundle : public BaseData
  {
  public:
    mitkClassMacro(FiberBundle, BaseData);
    mitkNewMacro1Param(Self, vtkPolyData*);

    static const char* FIBER_ID_ARRAY;

    itk::LightObject::Pointer CreateAnother() const override;

    void UpdateOutputInformation() override {}
    void SetRequestedRegionToLargestPossibleRegion() override {}
    bool RequestedRegionIsOutsideOfTheBufferedRegion() override { return false; }
    bool VerifyRequestedRegion() override { return true; }
    void SetRequestedRegion(const itk::DataObject*) override {}

    // Colourings: the coding of a filtered bundle follows the virtual ones.
    virtual void ColorFibersByCurvature(bool normalize);
    virtual void ColorFibersByOrientation();
    virtual void SetFiberColors(vtkSmartPointer<vtkUnsignedCharArray> fiberColors);
    virtual void SetFiberColors(float r, float g, float b, float alpha = 255);
    virtual void MirrorFibers(unsigned int axis);
    virtual unsigned int GetNumFibers() const { return static_cast<unsigned int>(m_NumFibers); }
    virtual float GetMinFiberLength() const { return m_MinFiberLength; }
    virtual float GetMaxFiberLength() const { return m_MaxFiberLength; }
    virtual float GetMeanFiberLength() const { return m_MeanFiberLength; }
    virtual float GetMedianFiberLength() const { return m_MedianFiberLength; }
    virtual float GetLengthStDev() const { return m_LengthStDev; }
    virtual itk::TimeStamp GetUpdateTime2D() const { return m_UpdateTime2D; }
    virtual itk::TimeStamp GetUpdateTime3D() const { return m_UpdateTime3D; }
    virtual void SetReferenceGeometry(itk::SmartPointer<BaseGeometry> referenceGeometry);
    virtual itk::SmartPointer<BaseGeometry> GetReferenceGeometry() const { return m_ReferenceGeometry; }

    void ColorFibersByLength(bool opacity, bool normalize);
    void ColorFibersByScalarMap(itk::SmartPointer<Image> image, bool opacity, bool normalize);
    template <typename TPixel>
    void ColorFibersByScalarMap(const PixelType& pixelType, Image* image, bool opacity, bool normalize);
    void SetFiberOpacity(vtkDoubleArray* fa);
    void ResetFiberOpacity();
    static vtkSmartPointer<vtkUnsignedCharArray> GetNewColorArray(unsigned int numPoints);

    vtkSmartPointer<vtkPolyData> GetFiberPolyData() const { return m_FiberPolyData; }
    void SetFiberPolyData(vtkSmartPointer<vtkPolyData> fiberPD, bool updateGeometry = true);
    vtkSmartPointer<vtkUnsignedCharArray> GetFiberColors() const { return m_FiberColors; }
    float GetFiberLength(int index) const { return m_FiberLengths[index]; }
    std::uint64_t GetNumberOfPoints() const;

    // Replaces the fibers, in place: the held poly data is emptied and takes the points, lines
    // and cell-data arrays of `fibers` (shared, not copied; other arrays are dropped). Colours,
    // when given, then go through the virtual SetFiberColors (a filtered bundle records them as
    // its coding; an array with 4 components and one tuple per point is taken over without a
    // copy). Without colours the old ones stay when the point count is unchanged, otherwise the
    // fibers are coloured by orientation. Ends with the statistics pass (UpdateFiberGeometry).
    // The one hand-off from readers and fiber builders to a bundle (ReplaceMeasuredFibers below
    // for those that measured the fibers while building them).
    void ReplaceFibers(vtkPolyData* fibers, vtkSmartPointer<vtkUnsignedCharArray> colors = nullptr);

    // ReplaceFibers for fibers that the caller has measured (FiberMeasures of FiberKernels.h):
    // the statistics pass takes the lengths (one per cell, taken; recomputed when the count is
    // wrong) and the point bounds as they are. Without orientationColors, `colors` are the
    // fibers' own as for ReplaceFibers. With it, `colors` are the orientation colours of exactly
    // these fibers (4 components, one tuple per point): they replace a colour array without
    // tuples (which the pass would fill with the same colours) and the bundle counts as coloured
    // by orientation; in any other case they are dropped and the pass treats the old colours as
    // after ReplaceFibers without colours.
    void ReplaceMeasuredFibers(vtkPolyData* fibers, std::vector<float>&& lengths, const double bounds[6],
                               vtkSmartPointer<vtkUnsignedCharArray> colors, bool orientationColors);

    // Marks the bundle's drawing as outdated for the 2D or 3D mappers (or both).
    void RequestUpdate2D() { m_UpdateTime2D.Modified(); }
    void RequestUpdate3D() { m_UpdateTime3D.Modified(); }
    void RequestUpdate()
    {
      m_UpdateTime3D.Modified();
      m_UpdateTime2D.Modified();
    }

    static itk::Point<float, 3> GetItkPoint(double point[3]);

    void UpdateFiberGeometry();
    FiberBundle::Pointer GetDeepCopy();
    bool Equals(FiberBundle* fib, double eps = 0.01);

    void ResampleSpline(float pointDistance);
    void ResampleSpline(float pointDistance, double tension, double continuity, double bias);
    void ResampleLinear(double pointDistance = 1);

    explicit FiberBundle(vtkPolyData* fiberPolyData = nullptr);

  protected:
    ~FiberBundle() override;

    void PrintSelf(std::ostream& os, itk::Indent indent) const override;

    // Minimum, maximum, mean, median and deviation of the finite ones of the given lengths (sorted
    // in place) into the statistics members (ComputeLengthStatistics of FiberKernels.h).
    void StoreLengthStatistics(std::vector<float>& lengths);
    // The same with the sort's scratch (grown when smaller).
    void StoreLengthStatistics(std::vector<float>& lengths, std::vector<std::uint32_t>& scratch);
    // Statistics pass; a bundle that becomes empty renews its stamps unless under construction.
    void UpdateFiberGeometry(bool renewStampsWhenEmpty);
    // ReplaceFibers without colours, for fibers whose lengths (one per cell, taken) and point
    // bounds the caller has measured already: the statistics pass uses them as they are. With
    // orientationColored the caller has already done what the pass's ColorFibersByOrientation
    // would do to the colour array; the pass then only calls OrientationColorsSet.
    void ReplaceMeasuredFibers(vtkPolyData* fibers, std::vector<float>&& lengths, const double bounds[6],
                               bool orientationColored = false);
    // The colours were set to orientation colours without ColorFibersByOrientation.
    virtual void OrientationColorsSet() {}
    // The statistics pass has measured every fiber (the statistics members hold the whole
    // bundle's); called by the pass at its end, not from the constructor.
    virtual void AllFibersMeasured() {}

  private:
    void TakeFibers(vtkPolyData* fibers);
    void TakeColors(vtkSmartPointer<vtkUnsignedCharArray> colors);
    bool TakeOrientationColors(vtkSmartPointer<vtkUnsignedCharArray> colors);
    void UpdateFiberGeometry(bool renewStampsWhenEmpty, std::vector<float>* lengths, const double* bounds,
                             bool orientationColored = false);

  protected:

    vtkSmartPointer<vtkPolyData> m_FiberPolyData;
    int m_NumFibers = 0;
    vtkSmartPointer<vtkUnsignedCharArray> m_FiberColors;
    std::vector<float> m_FiberLengths;
    float m_MinFiberLength = 0;
    float m_MaxFiberLength = 0;
    float m_MeanFiberLength = 0;
    float m_MedianFiberLength = 0;
    float m_LengthStDev = 0;
    itk::TimeStamp m_UpdateTime2D;
    itk::TimeStamp m_UpdateTime3D;
    itk::SmartPointer<BaseGeometry> m_ReferenceGeometry;
  };
} // namespace mitk
