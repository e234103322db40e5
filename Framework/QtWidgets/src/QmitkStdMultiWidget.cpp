/*
 * Arranges four render windows in a 2x2 grid: the first three are 2D views set to axial, sagittal
 * and coronal, and the fourth is a 3D view. Each 2D window gets a helper node holding its current
 * world plane, colored red, green or blue and drawn by plane-geometry mappers in both 2D and 3D.
 * These plane nodes move between data storages whenever a new storage is set and are removed on
 * destruction. The selected position is computed as the intersection of the three current planes.
 */
#include "QmitkStdMultiWidget.h"

#include <mitkPlaneGeometryDataMapper2D.h>
#include <mitkPlaneGeometryDataMapper3D.h>
#include <mitkProperties.h>
#include <mitkPropertyKeys.h>
#include <mitkRenderingManager.h>

#include <QGridLayout>

#include <cmath>

QmitkStdMultiWidget::QmitkStdMultiWidget(QWidget* parent, Qt::WindowFlags f, const QString& name)
  : QWidget(parent, f), m_Name(name)
{
  auto* layout = new QGridLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);

  const mitk::AnatomicalPlane directions[3] = {mitk::AnatomicalPlane::Axial, mitk::AnatomicalPlane::Sagittal,
                                               mitk::AnatomicalPlane::Coronal};
  const float colors[3][3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
  for (int i = 0; i < 4; ++i)
  {
    // Names follow "<name>.widget0" through "<name>.widget3", which GetRenderWindow(name)
    // searches.
    auto* window = new QmitkRenderWindow(this, QString("%1.widget%2").arg(name).arg(i));
    window->setMinimumSize(50, 50);
    m_RenderWindows[i] = window;
    // Index i goes to row i / 2 and column i % 2: 0 top-left, 1 top-right, 2 bottom-left, 3
    // bottom-right.
    layout->addWidget(window, i / 2, i % 2);
    mitk::BaseRenderer* renderer = window->GetRenderer();
    if (i < 3)
    {
      renderer->SetMapperID(mitk::BaseRenderer::Standard2D);
      renderer->GetSliceNavigationController()->SetViewDirection(directions[i]);

      auto node = mitk::DataNode::New();
      // The node shares the renderer's current world plane geometry data, so it follows that
      // renderer's slice changes.
      node->SetData(renderer->GetCurrentWorldPlaneGeometryData());
      node->SetName(std::string(renderer->GetName()) + ".plane");
      node->SetColor(colors[i][0], colors[i][1], colors[i][2]);
      // Marked as a non-pickable helper that does not enlarge the bounding box.
      node->SetBoolProperty(mitk::PropertyKeys::HelperObject, true);
      node->SetBoolProperty(mitk::PropertyKeys::IncludeInBoundingBox, false);
      node->SetBoolProperty(mitk::PropertyKeys::Pickable, false);
      node->SetBoolProperty(mitk::PropertyKeys::Visible, true);
      // A high layer so the planes are drawn above ordinary data.
      node->SetIntProperty(mitk::PropertyKeys::Layer, 1000);
      node->SetIntProperty("Crosshair.Gap Size", 0);
      node->SetFloatProperty(mitk::PropertyKeys::LineWidth, 1.0f);
      node->SetMapper(mitk::BaseRenderer::Standard2D, mitk::PlaneGeometryDataMapper2D::New());
      node->SetMapper(mitk::BaseRenderer::Standard3D, mitk::PlaneGeometryDataMapper3D::New());
      m_PlaneNodes[i] = node;
    }
    else
    {
      renderer->SetMapperID(mitk::BaseRenderer::Standard3D);
    }
  }
}

QmitkStdMultiWidget::~QmitkStdMultiWidget()
{
  RemovePlanesFromDataStorage();
}

void QmitkStdMultiWidget::SetDataStorage(mitk::DataStorage* storage)
{
  // Setting the same storage again is a no-op, so the planes are not removed and re-added.
  if (m_DataStorage == storage)
    return;
  // The plane nodes leave the old storage before the pointer changes, otherwise they would be left
  // behind in it.
  RemovePlanesFromDataStorage();
  m_DataStorage = storage;
  for (auto* window : m_RenderWindows)
    window->GetRenderer()->SetDataStorage(storage);
  AddPlanesToDataStorage();
}

QmitkRenderWindow* QmitkStdMultiWidget::GetRenderWindow(const QString& name) const
{
  for (auto* window : m_RenderWindows)
    if (window->GetName() == name)
      return window;
  return nullptr;
}

QmitkRenderWindow* QmitkStdMultiWidget::GetRenderWindow(mitk::AnatomicalPlane plane) const
{
  const int i = static_cast<int>(plane);
  // The enum's integer value is used directly as the window index; values 0 to 3 return a window
  // and any other value returns null.
  return (i >= 0 && i < 4) ? m_RenderWindows[i] : nullptr;
}

std::vector<QmitkRenderWindow*> QmitkStdMultiWidget::GetRenderWindows() const
{
  return {m_RenderWindows[0], m_RenderWindows[1], m_RenderWindows[2], m_RenderWindows[3]};
}

void QmitkStdMultiWidget::SetSelectedPosition(const mitk::Point3D& point, const QString& widgetName)
{
  for (int i = 0; i < 3; ++i)
  {
    // An empty name moves all three 2D views; otherwise only the view with that name. The 3D
    // window is never moved.
    if (!widgetName.isEmpty() && m_RenderWindows[i]->GetName() != widgetName)
      continue;
    m_RenderWindows[i]->GetSliceNavigationController()->SelectSliceByPoint(point);
  }
  RequestUpdateAll();
}

mitk::Point3D QmitkStdMultiWidget::GetSelectedPosition(const QString&) const
{
  mitk::Point3D result;
  // NotPlacedCoordinate in every component is returned when any plane is missing or the planes do
  // not meet in a single point.
  result.Fill(NotPlacedCoordinate);
  const mitk::PlaneGeometry* planes[3];
  for (int i = 0; i < 3; ++i)
  {
    planes[i] = m_RenderWindows[i]->GetRenderer()->GetCurrentWorldPlaneGeometry();
    if (!planes[i])
      return result;
  }
  // Solve n_i . x = n_i . o_i for the three planes.
  double a[3][3], b[3];
  for (int i = 0; i < 3; ++i)
  {
    mitk::Vector3D n = planes[i]->GetNormal();
    n.Normalize();
    const mitk::Point3D o = planes[i]->GetOrigin();
    for (int j = 0; j < 3; ++j)
      a[i][j] = n[j];
    // Right-hand side of each plane equation is the dot product of the unit normal with the plane
    // origin.
    b[i] = n[0] * o[0] + n[1] * o[1] + n[2] * o[2];
  }
  // Determinant by cofactor expansion along the first row.
  const double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                     a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
  // A near-zero determinant means two normals are parallel or all three planes share a line, so
  // there is no single intersection point.
  if (std::abs(det) < 1e-12)
    return result;
  // Cramer's rule: column k is replaced by b; for normals along x, y and z with offsets 5, 7 and
  // 3, det is 1 and the result is (5, 7, 3).
  for (int k = 0; k < 3; ++k)
  {
    double m[3][3];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        m[i][j] = (j == k) ? b[i] : a[i][j];
    const double dk = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                      m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    result[k] = dk / det;
  }
  return result;
}

void QmitkStdMultiWidget::SetCrosshairVisibility(bool visible)
{
  m_CrosshairVisible = visible;
  // Toggles all three plane nodes together.
  for (auto& node : m_PlaneNodes)
    node->SetVisibility(visible);
  RequestUpdateAll();
}

void QmitkStdMultiWidget::SetCrosshairGap(unsigned int gapSize)
{
  for (auto& node : m_PlaneNodes)
    node->SetIntProperty("Crosshair.Gap Size", static_cast<int>(gapSize));
  RequestUpdateAll();
}

void QmitkStdMultiWidget::ResetCrosshair()
{
  if (m_DataStorage)
    mitk::RenderingManager::GetInstance()->InitializeViewsByBoundingObjects(m_DataStorage);
}

void QmitkStdMultiWidget::RequestUpdateAll()
{
  for (auto* window : m_RenderWindows)
    window->GetRenderer()->RequestUpdate();
}

void QmitkStdMultiWidget::ForceImmediateUpdateAll()
{
  for (auto* window : m_RenderWindows)
    window->GetRenderer()->ForceImmediateUpdate();
}

mitk::DataNode* QmitkStdMultiWidget::GetWidgetPlane(int i) const
{
  // Only the three 2D windows have a plane node; index 3 and anything out of range return null.
  return (i >= 0 && i < 3) ? m_PlaneNodes[i].GetPointer() : nullptr;
}

void QmitkStdMultiWidget::AddPlanesToDataStorage()
{
  if (!m_DataStorage)
    return;
  for (auto& node : m_PlaneNodes)
    if (!m_DataStorage->Exists(node))
      m_DataStorage->Add(node);
}

void QmitkStdMultiWidget::RemovePlanesFromDataStorage()
{
  if (!m_DataStorage)
    return;
  for (auto& node : m_PlaneNodes)
    if (m_DataStorage->Exists(node))
      m_DataStorage->Remove(node);
}
