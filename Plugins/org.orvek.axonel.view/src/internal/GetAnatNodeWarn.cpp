/*
 * Looks up the reference anatomy. When it is refused, the user is told why in a modal information
 * box and null is returned. With refusePeaks, a node matching the maxima predicate is refused too.
 */
#include "GetAnatNodeWarn.h"

#include <OrvekDataManager.h>
#include <OrvekFiberPredicates.h>
#include <OrvekMainWindow.h>

#include <mitkNodePredicateBase.h>

#include <QMessageBox>

namespace
{
  void Inform(const char* text)
  {
    QMessageBox::information(Orvek::Common::MainWindow(), "Axonel", text, QMessageBox::Ok);
  }
}

mitk::DataNode* GetAnatNodeWarn(const Orvek::DataManager& dataManager, bool refusePeaks)
{
  mitk::DataNode* anatomy = dataManager.GetAnat();
  if (!anatomy)
  {
    Inform("Can't run this action if you haven't loaded a reference anatomy.");
    return nullptr;
  }
  // Without refusePeaks, any flagged anatomy is returned, peaks images included.
  if (!refusePeaks)
    return anatomy;
  if (Orvek::Fiber::GetMaximaPredicate(false)->CheckNode(anatomy))
  {
    Inform("Maxima image can't be used as a reference anatomy for this operation.");
    return nullptr;
  }
  return anatomy;
}
