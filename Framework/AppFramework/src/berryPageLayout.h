/*
 * Layout records used while building a perspective. PageLayout collects view placements and
 * editor-area visibility from a perspective factory. Each placement keeps a ViewLayout whose
 * closeable and moveable flags the page turns into dock features.
 */
#pragma once

#include "berryIPageLayout.h"

#include <vector>

namespace berry
{
  // Both flags default to true, so untouched views get closable, movable docks.
  class ViewLayout : public IViewLayout
  {
  public:
    bool GetCloseable() const override { return m_Closeable; }
    void SetCloseable(bool closeable) override { m_Closeable = closeable; }
    bool GetMoveable() const override { return m_Moveable; }
    void SetMoveable(bool moveable) override { m_Moveable = moveable; }

  private:
    bool m_Closeable = true;
    bool m_Moveable = true;
  };

  // Records what a perspective factory asks for; the page then builds it.
  class PageLayout : public IPageLayout
  {
  public:
    // relationship is an IPageLayout side constant and refId is the view or editor area to sit
    // beside. ratio is the share that goes to the left or top piece of the split.
    struct Placement
    {
      QString viewId;
      int relationship;
      float ratio;
      QString refId;
      SmartPointer<ViewLayout> layout;
    };

    explicit PageLayout(QString perspectiveId) : m_PerspectiveId(std::move(perspectiveId)) {}

    void AddView(const QString& viewId, int relationship, float ratio, const QString& refId) override;
    QString GetEditorArea() const override { return ID_EDITOR_AREA; }
    IViewLayout::Pointer GetViewLayout(const QString& viewId) override;
    void SetEditorAreaVisible(bool visible) override { m_EditorAreaVisible = visible; }
    bool IsEditorAreaVisible() const override { return m_EditorAreaVisible; }
    QString GetDescriptorId() const override { return m_PerspectiveId; }

    const std::vector<Placement>& GetPlacements() const { return m_Placements; }

  private:
    QString m_PerspectiveId;
    std::vector<Placement> m_Placements;
    bool m_EditorAreaVisible = true;
  };
}
