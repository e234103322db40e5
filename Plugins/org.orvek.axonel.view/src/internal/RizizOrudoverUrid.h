#pragma once

#include "ui_RizizOrudoverUridControls.h"

#include <QmitkAbstractView.h>

// The fiber analysis view: reference anatomy, sampling and length window of the displayed
// streamlines, 2D fiber settings, statistics and the selected selection object.
class RizizOrudoverUrid : public QmitkAbstractView
{
  Q_OBJECT

public:
  static const QString VIEW_ID; // "org.orvek.views.rizizorudoverurid"

  RizizOrudoverUrid();
  ~RizizOrudoverUrid() override;

  void SetFocus() override {}

protected:
  void CreateQtPartControl(QWidget* parent) override;

private:
  Ui_RizizOrudoverUridControls m_Controls;
};
