#pragma once

#include "QmitkRenderWindow.h"

#include <mitkAnatomicalPlanes.h>
#include <mitkDataNode.h>
#include <mitkDataStorage.h>

#include <QWidget>

#include <vector>

// Four render windows in a 2 x 2 grid: axial (top left), sagittal (top right), coronal
// (bottom left) and 3D (bottom right), named "<name>.widget0" to "<name>.widget3". The slice
// planes of the 2D windows are helper nodes of the storage: each 2D window draws the other
// two as the crosshair lines, and the 3D window draws all three.
class QmitkStdMultiWidget : public QWidget
{
  Q_OBJECT

public:
  explicit QmitkStdMultiWidget(QWidget* parent = nullptr, Qt::WindowFlags f = Qt::WindowFlags(),
                               const QString& name = "stdmulti");
  ~QmitkStdMultiWidget() override;

  void SetDataStorage(mitk::DataStorage* storage);
  mitk::DataStorage* GetDataStorage() const { return m_DataStorage; }

  QmitkRenderWindow* GetRenderWindow1() const { return m_RenderWindows[0]; }
  QmitkRenderWindow* GetRenderWindow2() const { return m_RenderWindows[1]; }
  QmitkRenderWindow* GetRenderWindow3() const { return m_RenderWindows[2]; }
  QmitkRenderWindow* GetRenderWindow4() const { return m_RenderWindows[3]; }
  // By window name, null when none has it.
  QmitkRenderWindow* GetRenderWindow(const QString& name) const;
  QmitkRenderWindow* GetRenderWindow(mitk::AnatomicalPlane plane) const;
  std::vector<QmitkRenderWindow*> GetRenderWindows() const;

  // Moves the slices of the 2D windows through the point; an empty name means all windows,
  // otherwise only the named one moves.
  void SetSelectedPosition(const mitk::Point3D& point, const QString& widgetName = QString());
  // Where the three slice planes meet (the crosshair centre). Before the windows have a
  // geometry, every coordinate is NotPlacedCoordinate.
  mitk::Point3D GetSelectedPosition(const QString& widgetName = QString()) const;
  static constexpr double NotPlacedCoordinate = 1e9;

  void SetCrosshairVisibility(bool visible);
  bool GetCrosshairVisibility() const { return m_CrosshairVisible; }
  // Gap in pixels around the crosshair centre.
  void SetCrosshairGap(unsigned int gapSize);

  // Fits all windows to the visible content of the storage.
  void ResetCrosshair();
  void RequestUpdateAll();
  void ForceImmediateUpdateAll();

  // The helper node holding the slice plane of 2D window i (0 to 2).
  mitk::DataNode* GetWidgetPlane(int i) const;
  void AddPlanesToDataStorage();
  void RemovePlanesFromDataStorage();

private:
  QString m_Name;
  QmitkRenderWindow* m_RenderWindows[4];
  mitk::DataNode::Pointer m_PlaneNodes[3];
  mitk::DataStorage::Pointer m_DataStorage;
  bool m_CrosshairVisible = true;
};
