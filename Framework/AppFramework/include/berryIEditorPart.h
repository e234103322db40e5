/*
 * Declares editor inputs and editor parts, with a Qt base class for editors. The page hands an
 * editor its site through InitSite and its input through SetInput before calling
 * CreatePartControl. QtEditorPart stores both in smart-pointer fields and returns them from
 * GetSite and GetEditorInput.
 */
#pragma once

#include "berryIWorkbenchPart.h"

#include <QObject>

namespace berry
{
  // What an editor shows.
  class IEditorInput
  {
  public:
    using Pointer = SmartPointer<IEditorInput>;
    virtual ~IEditorInput() = default;
    virtual QString GetName() const = 0;
    // By default two inputs are equal only when they are the same object. Override this to compare
    // by content instead.
    virtual bool IsEqual(const IEditorInput* other) const { return other == this; }
  };

  class IEditorPart : public virtual IWorkbenchPart
  {
  public:
    using Pointer = SmartPointer<IEditorPart>;
    virtual IEditorInput::Pointer GetEditorInput() const = 0;
    // Called by the page before CreatePartControl.
    virtual void SetInput(IEditorInput::Pointer input) = 0;
  };

  // An editor whose controls are Qt widgets.
  class QtEditorPart : public QObject, public IEditorPart
  {
    Q_OBJECT

  public:
    QtEditorPart();
    ~QtEditorPart() override;

    void CreatePartControl(QWidget* parent) override;
    IWorkbenchPartSite::Pointer GetSite() const override { return m_Site; }
    QString GetPartName() const override;
    void InitSite(IWorkbenchPartSite::Pointer site) override { m_Site = std::move(site); }
    IEditorInput::Pointer GetEditorInput() const override { return m_Input; }
    void SetInput(IEditorInput::Pointer input) override { m_Input = std::move(input); }

  protected:
    // Pure virtual, so every concrete Qt editor must supply the code that builds its widgets into
    // the parent.
    virtual void CreateQtPartControl(QWidget* parent) = 0;

  private:
    IWorkbenchPartSite::Pointer m_Site;
    // Holds whatever SetInput last moved in. It is null until SetInput is called.
    IEditorInput::Pointer m_Input;
  };
}
