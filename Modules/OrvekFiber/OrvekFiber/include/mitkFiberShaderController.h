#pragma once
// Sets the slab uniforms of the 2D fiber shaders whenever the GL mapper prepares its program.

#include <vtkCommand.h>

#include <string>

namespace mitk
{
  class BaseRenderer;
  class DataNode;

  class mitkFiberShaderController : public vtkCommand
  {
  public:
    static mitkFiberShaderController* New();
    vtkTypeMacro(mitkFiberShaderController, vtkCommand);

    void SetRenderer(BaseRenderer* renderer) { m_Renderer = renderer; }
    void SetDataNode(DataNode* node) { m_Node = node; }

    // callData is the vtkShaderProgram being prepared. Sets "fiberOpacity", "fiberFadingON",
    // "fiberThickness" from the node and "slicingPlane" from the renderer's current plane.
    void Execute(vtkObject* caller, unsigned long eventId, void* callData) override;

    static std::string GetVertexShaderCode();
    static std::string GetFragmentShaderCode();

  protected:
    mitkFiberShaderController() = default;
    ~mitkFiberShaderController() override = default;

  private:
    BaseRenderer* m_Renderer = nullptr; // not owned
    DataNode* m_Node = nullptr;         // not owned
  };
}
