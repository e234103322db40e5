#include "RizizOrudoverUrid.h"

const QString RizizOrudoverUrid::VIEW_ID = "org.orvek.views.rizizorudoverurid";

RizizOrudoverUrid::RizizOrudoverUrid() = default;

RizizOrudoverUrid::~RizizOrudoverUrid() = default;

void RizizOrudoverUrid::CreateQtPartControl(QWidget* parent)
{
  m_Controls.setupUi(parent);
}
