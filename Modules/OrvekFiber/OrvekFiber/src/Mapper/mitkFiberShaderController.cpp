/*
 * Acts as a shader callback that, on each shader update of the fiber mapper, writes the slice
 * uniforms read from its data node and the renderer's current plane into the program. It also
 * supplies the matching vertex and fragment shader source.
 */
#include "mitkFiberShaderController.h"

#include <FiberMapperSupport.h>
#include <mitkBaseRenderer.h>
#include <mitkDataNode.h>

#include <vtkObjectFactory.h>
#include <vtkShaderProgram.h>

namespace mitk
{
  vtkStandardNewMacro(mitkFiberShaderController);
}

void mitk::mitkFiberShaderController::Execute(vtkObject*, unsigned long, void* callData)
{
  auto* program = static_cast<vtkShaderProgram*>(callData);
  // callData is taken as the program being updated; without a node, renderer or program there is
  // nothing to fill.
  if (!m_Node || !m_Renderer || !program)
    return;
  const SliceNavigationController* navigation = m_Renderer->GetSliceNavigationController();
  // A renderer without navigation passes a null plane on to the uniform reader.
  const PlaneGeometry* plane = navigation ? navigation->GetCurrentPlaneGeometry() : nullptr;
  Orvek::Fiber::ApplyFiberSliceUniforms(*program, Orvek::Fiber::ReadFiberSliceUniforms(*m_Node, plane));
}

std::string mitk::mitkFiberShaderController::GetVertexShaderCode()
{
  return Orvek::Fiber::FiberSliceVertexShader();
}

std::string mitk::mitkFiberShaderController::GetFragmentShaderCode()
{
  return Orvek::Fiber::FiberSliceFragmentShader();
}
