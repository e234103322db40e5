/*
 * Keeps a slider and a spin box for fiber slice thickness in step, and pushes the 2D toggle state
 * and the thickness onto the fiber nodes of each registered node map. The slider holds integer
 * steps. The spin box shows millimetres as step × unit / 40, where the unit is the anatomy's x
 * spacing, or 1 when there is no anatomy. Every control change and every toggle ends in Modified,
 * which rewrites node properties and per-renderer visibility and then requests a repaint. The last
 * widget constructed is published in Instance, so static helpers can apply its settings to nodes
 * created later.
 */
#include "Mappers2DSettingsWidget.h"

#include <OrvekView.h>

#include <mitkBaseGeometry.h>
#include <mitkDataNode.h>
#include <mitkFiberBundle.h>
#include <mitkLog.h>
#include <mitkRenderingManager.h>

#include <QSignalBlocker>

#include <algorithm>

namespace Orvek
{
  namespace Fiber
  {
    namespace
    {
      constexpr const char* SliceThickness = "Fiber2DSliceThickness";
      // Slider steps per unit of spacing: at unit 1.0 the default slider value 20 maps to 0.5 mm,
      // and the slider range 1..80 maps to 0.025..2 mm.
      constexpr double SliderStepsPerUnit = 40.0;
    }

    // Last widget constructed; the static SetVisibility and SetFiberThickness read it and fall
    // back when it is null.
    Mappers2DSettingsWidget* Mappers2DSettingsWidget::Instance = nullptr;

    Mappers2DSettingsWidget::Mappers2DSettingsWidget(QWidget* parent) : QWidget(parent)
    {
      m_Controls.setupUi(this);
      // A later widget replaces an earlier one here, and the earlier one is not restored when the
      // later one is destroyed.
      Instance = this;
      connect(m_Controls.btn2D, &QPushButton::toggled, this, &Mappers2DSettingsWidget::Modified);
      connect(m_Controls.sldThickness, &QSlider::valueChanged, this, &Mappers2DSettingsWidget::SliderChanged);
      connect(m_Controls.spnThickness, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
              &Mappers2DSettingsWidget::SpinBoxChanged);
    }

    Mappers2DSettingsWidget::~Mappers2DSettingsWidget()
    {
      // Clears the pointer only when this widget is the current instance, so destroying an older
      // widget leaves a newer one reachable.
      if (Instance == this)
        Instance = nullptr;
    }

    void Mappers2DSettingsWidget::AddNodes(FiberNodeMap* nodes)
    {
      // Maps are registered by pointer and duplicates are ignored; Modified dereferences each
      // stored pointer, so a map must be removed before it is destroyed.
      if (std::find(m_Nodes.begin(), m_Nodes.end(), nodes) == m_Nodes.end())
        m_Nodes.push_back(nodes);
    }

    void Mappers2DSettingsWidget::RemoveNodes(FiberNodeMap* nodes)
    {
      // Removing a map that is not registered does nothing.
      m_Nodes.erase(std::remove(m_Nodes.begin(), m_Nodes.end(), nodes), m_Nodes.end());
    }

    void Mappers2DSettingsWidget::SetAnatGeometry(const mitk::BaseGeometry* geometry)
    {
      m_AnatGeometry = geometry;
      // Rescales the spin box to the new unit while the slider keeps its position; for example,
      // spacing 2.0 turns slider 20 into 1.0 mm.
      SetThicknessParameters(static_cast<float>(Unit()));
    }

    double Mappers2DSettingsWidget::Unit() const
    {
      return m_AnatGeometry ? m_AnatGeometry->GetSpacing()[0] : 1.0;
    }

    void Mappers2DSettingsWidget::SetThicknessParameters(float unit)
    {
      // Both controls are blocked so that changing the spin box range and value does not feed back
      // into SliderChanged, SpinBoxChanged or Modified; no node is touched here.
      const QSignalBlocker sliderBlocker(m_Controls.sldThickness);
      const QSignalBlocker spinBlocker(m_Controls.spnThickness);
      // Millimetres per slider step. Below 0.01 the spin box shows 3 decimals: spacing 0.3 gives
      // 0.0075 and 3 decimals, while spacing 0.4 gives 0.01 and keeps 2.
      const double a = unit / SliderStepsPerUnit;
      m_Controls.spnThickness->setMinimum(m_Controls.sldThickness->minimum() * a);
      m_Controls.spnThickness->setMaximum(m_Controls.sldThickness->maximum() * a);
      m_Controls.spnThickness->setDecimals(a < 0.01 ? 3 : 2);
      m_Controls.spnThickness->setSingleStep(2 * a);
      m_Controls.spnThickness->setValue(m_Controls.sldThickness->value() * a);
    }

    void Mappers2DSettingsWidget::SliderChanged(int value)
    {
      const QSignalBlocker blocker(m_Controls.spnThickness);
      // Blocking the spin box keeps SpinBoxChanged from converting the value back and running
      // Modified a second time.
      m_Controls.spnThickness->setValue(value / SliderStepsPerUnit * Unit());
      Modified(m_Controls.btn2D->isChecked());
    }

    void Mappers2DSettingsWidget::SpinBoxChanged(double value)
    {
      const QSignalBlocker blocker(m_Controls.sldThickness);
      // The cast truncates: 0.51 mm at unit 1 gives 20.4, so the slider shows 20, while the nodes
      // still get 0.51 from the spin box.
      m_Controls.sldThickness->setValue(static_cast<int>(value * SliderStepsPerUnit / Unit()));
      Modified(m_Controls.btn2D->isChecked());
    }

    void Mappers2DSettingsWidget::Modified(bool on)
    {
      MITK_INFO << "Mappers2DSettingsWidget::Modified(" << (on ? 1 : 0) << ")";
      {
        // Already applied here: the toggle must not run this a second time.
        const QSignalBlocker blocker(m_Controls.btn2D);
        m_Controls.btn2D->setChecked(on);
      }
      const std::vector<mitk::BaseRenderer*> renderers = Orvek::View::Get2DRenderers();
      const float thickness = static_cast<float>(m_Controls.spnThickness->value());
      for (FiberNodeMap* nodes : m_Nodes)
      {
        ForEachFiberNode(*nodes, [&](mitk::DataNode* node, FiberNodeData& entry) {
          MITK_INFO << "Setting visibility for node: " << node->GetName() << " to " << (on ? 1 : 0);
          // A node without the property reads as 0 here and therefore gets the thickness written.
          float current = 0.0f;
          node->GetFloatProperty(SliceThickness, current);
          if (m_Controls.spnThickness->value() != current)
            node->SetFloatProperty(SliceThickness, thickness);
          // Visibility is set per 2D renderer only, which leaves the node's global visible
          // property untouched; null renderers are skipped.
          for (mitk::BaseRenderer* renderer : renderers)
            if (renderer)
              node->SetVisibility(on, renderer);
          // Only entries that carry a 2D mapper bump the bundle's 2D update stamp, which makes
          // that mapper regenerate.
          if (entry.m_Mapper2D)
            if (auto* bundle = dynamic_cast<mitk::FiberBundle*>(node->GetData()))
              bundle->RequestUpdate2D();
        });
      }
      mitk::RenderingManager::GetInstance()->RequestUpdateAll();
    }

    void Mappers2DSettingsWidget::SetVisibility(mitk::DataNode* node)
    {
      if (!Instance || !node)
        return;
      const bool on = Instance->m_Controls.btn2D->isChecked();
      for (mitk::BaseRenderer* renderer : Orvek::View::Get2DRenderers())
        if (renderer)
          node->SetVisibility(on, renderer);
      mitk::RenderingManager::GetInstance()->RequestUpdateAll();
    }

    void Mappers2DSettingsWidget::SetFiberThickness(mitk::DataNode* node)
    {
      if (!node)
        return;
      // Falls back to 0.5 mm, the default slider value at unit 1, when no widget exists.
      node->SetFloatProperty(SliceThickness,
                             Instance ? static_cast<float>(Instance->m_Controls.spnThickness->value()) : 0.5f);
    }
  } // namespace Fiber
} // namespace Orvek
