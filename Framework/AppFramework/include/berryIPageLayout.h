#pragma once

#include <berrySmartPointer.h>

#include <QString>

namespace berry
{
  // Settings of one view placed by a perspective.
  class IViewLayout
  {
  public:
    using Pointer = SmartPointer<IViewLayout>;
    virtual ~IViewLayout() = default;
    virtual bool GetCloseable() const = 0;
    virtual void SetCloseable(bool closeable) = 0;
    virtual bool GetMoveable() const = 0;
    virtual void SetMoveable(bool moveable) = 0;
  };

  // What a perspective factory fills: views placed around the editor area or each other.
  class IPageLayout
  {
  public:
    using Pointer = SmartPointer<IPageLayout>;

    static constexpr int LEFT = 1;
    static constexpr int RIGHT = 2;
    static constexpr int TOP = 3;
    static constexpr int BOTTOM = 4;
    // The id of the editor area, as a reference part.
    static const QString ID_EDITOR_AREA;

    virtual ~IPageLayout() = default;

    // Places the view on the given side of the reference part (a view already added, or the
    // editor area). The ratio is the share of the reference part's former space that the left
    // or upper part of the split receives.
    virtual void AddView(const QString& viewId, int relationship, float ratio, const QString& refId) = 0;
    virtual QString GetEditorArea() const = 0;
    // Null for a view that was not added.
    virtual IViewLayout::Pointer GetViewLayout(const QString& viewId) = 0;
    virtual void SetEditorAreaVisible(bool visible) = 0;
    virtual bool IsEditorAreaVisible() const = 0;
    virtual QString GetDescriptorId() const = 0;
  };
}
