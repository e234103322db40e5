#pragma once
// Pieces shared by the fiber mappers: the colour set-up of their GL mappers and the slice-view
// shaders, which discard every fragment farther from the displayed plane than the slab
// half-width and optionally fade the others towards the slab's border.

#include "FiberIndexKernels.h"

#include <OrvekPropertyKeys.h>
#include <vtkSmartPointer.h>

#include <vector>

class vtkLookupTable;
class vtkPoints;
class vtkPolyData;

namespace mitk
{
  class BaseRenderer;
  class DataNode;
  class FiberBundle;
  class PlaneGeometry;
}

namespace Orvek
{
  namespace Fiber
  {
    // Adds the bundle's colour array to the poly data's point data as "FIBER_COLORS".
    void AttachFiberColors(const mitk::FiberBundle& bundle, vtkPolyData& polyData);

    // A lookup table built with the toolkit's defaults: the GL mappers take the colours straight
    // from the RGBA array, but still want a table.
    vtkSmartPointer<vtkLookupTable> NewDefaultLookupTable();

    // Colours a GL mapper (a vtkMapper) by the "FIBER_COLORS" array of its input's point data.
    template <typename GLMapper>
    void ColorByFiberColors(GLMapper& mapper, vtkLookupTable* table)
    {
      mapper.ScalarVisibilityOn();
      mapper.SetScalarModeToUsePointFieldData();
      mapper.SetLookupTable(table);
      mapper.SelectColorArray(Orvek::ArrayNames::FiberColors);
    }

    // "Fiber2DSliceThickness" 1.0, "Fiber2DfadeEFX" true and "color" white, each added with the
    // renderer and the overwrite flag.
    void AddFiberSliceDefaults(mitk::DataNode& node, const mitk::BaseRenderer* renderer, bool overwrite);
    // Logs each slab property that the node lacks or holds with the wrong type.
    void LogMissingFiberSliceProperties(const mitk::DataNode& node);

    // Vertex and fragment shader texts with the toolkit's replacement tags.
    const char* FiberSliceVertexShader();
    const char* FiberSliceFragmentShader();

    // Reads the node's "LineWidth" (1 when absent); a new value is stored and renews the
    // bundle's 2D stamp, so that every slice view regenerates.
    void TakeSliceLineWidth(const mitk::DataNode& node, mitk::FiberBundle& bundle, int& lineWidth);

    // Points a slice view's actor and GL mapper (a vtkActor and a vtkOpenGLPolyDataMapper) at
    // the bundle's poly data: "FIBER_COLORS", the slice shaders, opacity 1 (the shaders apply
    // the node's), the actor offset 0.01 along z and the line width. With drawn, the mapper
    // draws that poly data (a part of the bundle's that carries its colours) instead.
    template <typename Actor, typename GLMapper>
    void ShowFibersInSlice(Actor& actor, GLMapper& glMapper, const mitk::FiberBundle& bundle, vtkPolyData& polyData,
                           vtkLookupTable* table, int lineWidth, vtkPolyData* drawn = nullptr)
    {
      AttachFiberColors(bundle, polyData);
      ColorByFiberColors(glMapper, table);
      vtkPolyData* input = drawn ? drawn : &polyData;
      if (glMapper.GetInput() != input)
        glMapper.SetInputData(input);
      actor.GetProperty()->SetOpacity(1.0);
      actor.SetPosition(0, 0, 0.01);
      actor.GetShaderProperty()->SetVertexShaderCode(FiberSliceVertexShader());
      actor.GetShaderProperty()->SetFragmentShaderCode(FiberSliceFragmentShader());
      actor.SetMapper(&glMapper);
      actor.GetProperty()->SetLineWidth(static_cast<float>(lineWidth));
    }

    // The pieces of the source's polylines that come within thickness of the plane (n, n.origin),
    // as polylines with copies of their points and of the "FIBER_COLORS" array. The slice
    // shaders still cut them to the slab; the small margin only adds fragments they discard.
    vtkSmartPointer<vtkPolyData> FiberPiecesInSlab(vtkPolyData& source, const float plane[4], float thickness);

    // Replaces out by the pairs of segments (point-id pairs into points) that come within
    // thickness of the plane, in their order, with the same margin as FiberPiecesInSlab. Pairs
    // naming a point past the end are dropped; a thickness that is not finite keeps every pair.
    void SegmentsInSlab(vtkPoints& points, const SegmentIndexList& segments, const float plane[4], float thickness,
                        SegmentIndexList& out);

    // One slice view's strips of the visible fibers: the pieces of fibers that come within
    // thickness of its plane, as SegmentsInSlab keeps their segments. The pieces of a fiber are
    // found once and kept until the plane, the thickness or the poly data change, so that a new
    // visible set costs in proportion to its fibers, and reads the points of only the fibers
    // that were not shown since.
    class SlabStripCache
    {
    public:
      SlabStripCache();
      ~SlabStripCache();
      SlabStripCache(const SlabStripCache&) = delete;
      SlabStripCache& operator=(const SlabStripCache&) = delete;

      // Replaces strips by the pieces of the fibers of each set in turn (a fiber in two sets is
      // listed twice), each set's fibers in id order. Needs the runs and boxes tables of the
      // poly data; false, with strips empty, when a listed fiber's point ids are not consecutive.
      bool Cut(vtkPolyData& fibers, const ConsecutiveRuns& runs, const FiberBoxes& boxes, const float plane[4],
               float thickness, const std::vector<FiberWords>& sets, FiberStrips& strips);
      // Forgets every piece.
      void Reset();

    private:
      struct Group;
      struct Key
      {
        const void* polyData = nullptr;
        vtkMTimeType stamp = 0;
        float plane[4] = {0, 0, 0, 0};
        float thickness = 0;
        bool operator==(const Key& other) const;
      };
      Key m_Key;
      std::vector<Group> m_Groups;
    };

    // The uniform values of one draw.
    struct FiberSliceUniforms
    {
      float opacity = 1.0f;   // "fiberOpacity": node "opacity"
      int fading = 0;         // "fiberFadingON": node "Fiber2DfadeEFX"
      float thickness = 0.0f; // "fiberThickness": node "Fiber2DSliceThickness"
      bool hasPlane = false;
      float plane[4] = {0, 0, 0, 0}; // "slicingPlane": normal n and n.origin
    };

    // Reads the node's slab properties (for all renderers; 1.0, false and 0.0 when absent) and
    // the plane (none when null). The plane's normal is used as the geometry reports it.
    FiberSliceUniforms ReadFiberSliceUniforms(const mitk::DataNode& node, const mitk::PlaneGeometry* plane);

    // Hands the values to a shader program (the toolkit's vtkShaderProgram).
    template <typename ShaderProgram>
    void ApplyFiberSliceUniforms(ShaderProgram& program, const FiberSliceUniforms& u)
    {
      program.SetUniformf("fiberOpacity", u.opacity);
      program.SetUniformi("fiberFadingON", u.fading);
      program.SetUniformf("fiberThickness", u.thickness);
      if (u.hasPlane)
        program.SetUniform4f("slicingPlane", u.plane);
    }
  } // namespace Fiber
} // namespace Orvek
