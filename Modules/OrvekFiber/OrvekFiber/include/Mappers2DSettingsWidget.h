#pragma once
// The panel that switches fibers on and off in the 2D views and sets the half-width of the slab
// around the slice in which they are drawn.

#include "OrvekFiberNodeData.h"

#include <ui_Mappers2DSettingsWidget.h>

#include <QWidget>

#include <vector>

namespace mitk
{
  class BaseGeometry;
  class DataNode;
}

namespace Orvek
{
  namespace Fiber
  {
    // Acts on every fiber node of the registered node maps (not owned: an owner unregisters
    // its map before destroying it). The last widget built is Instance until destroyed.
    class Mappers2DSettingsWidget : public QWidget
    {
      Q_OBJECT

    public:
      explicit Mappers2DSettingsWidget(QWidget* parent = nullptr);
      ~Mappers2DSettingsWidget() override;

      void AddNodes(FiberNodeMap* nodes);
      void RemoveNodes(FiberNodeMap* nodes);
      // The thickness unit is the geometry's spacing along x (1.0 without geometry). The
      // geometry is not owned: set null before it is destroyed.
      void SetAnatGeometry(const mitk::BaseGeometry* geometry);
      // Rescales the spin box to a new unit; the slider keeps its value.
      void SetThicknessParameters(float unit);

      // The node's "visible" in every 2D view follows the instance's 2D toggle (no instance:
      // nothing changes).
      static void SetVisibility(mitk::DataNode* node);
      // The node's "Fiber2DSliceThickness" becomes the instance's thickness (0.5 without one).
      static void SetFiberThickness(mitk::DataNode* node);

      static Mappers2DSettingsWidget* Instance;

      Ui_Mappers2DSettingsWidget m_Controls;

    public slots:
      // Applies the 2D toggle and the thickness to every registered node.
      void Modified(bool on);

    private:
      void SliderChanged(int value);
      void SpinBoxChanged(double value);
      double Unit() const;

      const mitk::BaseGeometry* m_AnatGeometry = nullptr;
      std::vector<FiberNodeMap*> m_Nodes;
    };
  } // namespace Fiber
} // namespace Orvek
