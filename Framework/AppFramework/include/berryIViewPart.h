/*
 * Declares the view interface and its Qt base class. QtViewPart keeps the site that the page
 * passes to InitSite and returns it from GetSite. Unlike editors, it has no input.
 */
#pragma once

#include "berryIWorkbenchPart.h"

#include <QObject>

namespace berry
{
  class IViewPart : public virtual IWorkbenchPart
  {
  public:
    using Pointer = SmartPointer<IViewPart>;
  };

  // A view whose controls are Qt widgets.
  class QtViewPart : public QObject, public IViewPart
  {
    Q_OBJECT

  public:
    QtViewPart();
    ~QtViewPart() override;

    void CreatePartControl(QWidget* parent) override;
    IWorkbenchPartSite::Pointer GetSite() const override { return m_Site; }
    QString GetPartName() const override;
    void InitSite(IWorkbenchPartSite::Pointer site) override { m_Site = std::move(site); }

  protected:
    // Pure virtual: every concrete Qt view must build its widgets into the parent here.
    virtual void CreateQtPartControl(QWidget* parent) = 0;

  private:
    IWorkbenchPartSite::Pointer m_Site;
  };
}
