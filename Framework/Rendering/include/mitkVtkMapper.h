#pragma once

#include <mitkMapper.h>
#include <mitkPropertyKeys.h>

class vtkActor;
class vtkProp;

namespace mitk
{
  class BaseRenderer;
  class DataNode;

  // A mapper that draws through a VTK prop per renderer. The framework's render loop calls
  // Update for every node that has a mapper for the renderer's slot (visible or not) and
  // adds GetVtkProp of the visible ones to the renderer.
  class VtkMapper : public Mapper
  {
  public:
    mitkClassMacro(VtkMapper, Mapper);

    virtual vtkProp* GetVtkProp(BaseRenderer* renderer) = 0;

    // Computes the time step for the renderer and calls GenerateDataForRenderer.
    void Update(BaseRenderer* renderer) override;
    // Hands the data's index-to-world transform to the prop (nothing for mappers that draw
    // in world coordinates).
    virtual void UpdateVtkTransform(BaseRenderer* renderer);
    // True when the prop is this mapper's prop for the renderer or part of it.
    virtual bool HasVtkProp(const vtkProp* prop, BaseRenderer* renderer);
    // Colour ("color") and opacity ("opacity") of the node for the renderer onto the actor.
    virtual void ApplyColorAndOpacityProperties(BaseRenderer* renderer, vtkActor* actor);

    // Sets the time step of the renderer for the node's data (-1 when the data has none there).
    void CalculateTimeStep(BaseRenderer* renderer);
    int GetTimestep() const { return m_TimeStep; }
    // The node is visible in the renderer ("visible", true when absent).
    bool IsVisible(BaseRenderer* renderer, const char* propertyKey = PropertyKeys::Visible) const;

    static void SetDefaultProperties(DataNode* node, BaseRenderer* renderer = nullptr, bool overwrite = false);

  protected:
    VtkMapper();
    ~VtkMapper() override;

    int m_TimeStep = 0;
  };
}
