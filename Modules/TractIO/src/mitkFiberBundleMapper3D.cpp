#include "mitkFiberBundleMapper3D.h"

#include "mitkMapperHelpers.h"

#include <mitkBaseRenderer.h>
#include <mitkDataNode.h>
#include <mitkFiberBundle.h>
#include <mitkProperties.h>

#include <vtkActor.h>
#include <vtkLookupTable.h>
#include <vtkOpenGLPolyDataMapper.h>
#include <vtkPolyData.h>
#include <vtkPropAssembly.h>
#include <vtkPropCollection.h>
#include <vtkProperty.h>

mitk::FiberBundleMapper3D::LocalStorage3D::LocalStorage3D()
  : m_Actor(vtkSmartPointer<vtkActor>::New()),
    m_Mapper(vtkSmartPointer<vtkOpenGLPolyDataMapper>::New()),
    m_Assembly(vtkSmartPointer<vtkPropAssembly>::New())
{
}

mitk::FiberBundleMapper3D::LocalStorage3D::~LocalStorage3D() = default;

mitk::FiberBundleMapper3D::FiberBundleMapper3D() : m_LookupTable(NewDefaultLookupTable()) {}

mitk::FiberBundleMapper3D::~FiberBundleMapper3D() = default;

mitk::BaseData* mitk::FiberBundleMapper3D::GetInput()
{
  DataNode* node = GetDataNode();
  return node ? node->GetData() : nullptr;
}

vtkProp* mitk::FiberBundleMapper3D::GetVtkProp(BaseRenderer* renderer)
{
  return m_LSH.GetLocalStorage(renderer)->m_Assembly;
}

void mitk::FiberBundleMapper3D::GenerateDataForRenderer(BaseRenderer* renderer)
{
  DataNode* node = GetDataNode();
  if (!node)
    return;
  LocalStorage3D* storage = m_LSH.GetLocalStorage(renderer);
  m_FiberBundle = Orvek::Fiber::BeginFiber3DGeneration(*node, renderer, *storage->m_Assembly,
                                                        *storage->m_Actor->GetProperty(), m_Shape);
  if (!m_FiberBundle)
    return;
  m_FiberPolyData = m_FiberBundle->GetFiberPolyData();

  if (storage->m_LastUpdateTime.GetMTime() < m_FiberBundle->GetUpdateTime3D().GetMTime() ||
      storage->m_Mapper->GetInput() == nullptr)
  {
    CalculateTimeStep(renderer);
    InternalGenerateData(renderer);
  }
}

void mitk::FiberBundleMapper3D::InternalGenerateData(BaseRenderer* renderer)
{
  LocalStorage3D* storage = m_LSH.GetLocalStorage(renderer);
  vtkPolyData* source = m_FiberBundle->GetFiberPolyData();
  Orvek::Fiber::AttachFiberColors(*m_FiberBundle, *source);
  m_FiberPolyData = m_Shape.Build(source);

  storage->m_Mapper->SetInputData(m_FiberPolyData);
  Orvek::Fiber::ColorByFiberColors(*storage->m_Mapper, m_LookupTable);
  storage->m_Actor->SetMapper(storage->m_Mapper);
  storage->m_Actor->GetProperty()->SetLineWidth(static_cast<float>(m_Shape.lineWidth));
  if (!storage->m_Assembly->GetParts()->IsItemPresent(storage->m_Actor))
    storage->m_Assembly->AddPart(storage->m_Actor);

  Orvek::Fiber::ApplyFiberClipping(*GetDataNode(), *storage->m_Mapper, &FiberBundleMapper3D::SetDefaultProperties);
  storage->m_LastUpdateTime.Modified();
}

void mitk::FiberBundleMapper3D::SetDefaultProperties(DataNode* node, BaseRenderer* renderer, bool overwrite)
{
  if (!node)
    return;
  Mapper::SetDefaultProperties(node, renderer, overwrite);
  Orvek::Fiber::AddFiber3DDefaultProperties(*node, renderer, overwrite);
}
