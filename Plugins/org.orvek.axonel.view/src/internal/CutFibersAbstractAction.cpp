/*
 * Cuts fiber datasets with a region. Of exactly two selected nodes, the first is the region and
 * the last is the target. When the last is the Tracts category node, each of its direct
 * derivations is a target instead. The region carries the cut-region property only while the Cut
 * triggers run, through a scope guard. GetCutName of the concrete class gives the value each
 * trigger sends.
 */
#include "CutFibersAbstractAction.h"

#include "TriggerProperty.h"

#include <OrvekGroupNodes.h>
#include <OrvekMainWindow.h>
#include <OrvekPropertyKeys.h>

#include <QMessageBox>

namespace
{
  const char* const CutRegionKey = Orvek::PropertyKeys::CutRegion;

  // The region carries the marker only while the cut requests run, whatever they throw.
  class CutRegionMark
  {
  public:
    // The mark is set on construction and deleted on destruction, so it is also removed when a
    // trigger throws.
    explicit CutRegionMark(mitk::DataNode* region) : m_Region(region) { m_Region->SetBoolProperty(CutRegionKey, true); }
    ~CutRegionMark() { m_Region->GetPropertyList()->DeleteProperty(CutRegionKey); }
    CutRegionMark(const CutRegionMark&) = delete;
    CutRegionMark& operator=(const CutRegionMark&) = delete;

  private:
    // The smart pointer keeps the node alive until the destructor has deleted the property.
    mitk::DataNode::Pointer m_Region;
  };
}

void CutFibersAbstractAction::Run(const QList<mitk::DataNode::Pointer>& selectedNodes)
{
  // With fewer than two nodes there is no region and no target, so nothing happens and nothing is
  // shown.
  if (selectedNodes.size() < 2)
    return;
  if (selectedNodes.size() > 2)
  {
    QMessageBox::warning(Orvek::Common::MainWindow(), "Axonel",
                         "We haven't decided yet the proper behavior when applying many ROI to one or many "
                         "datasets.\nPlease drag and drop only one ROI.",
                         QMessageBox::Ok);
    return;
  }
  const mitk::DataNode::Pointer region = selectedNodes.front();
  // With exactly two nodes this is the second one.
  const mitk::DataNode::Pointer last = selectedNodes.back();

  // Told by its category, not its name: a dataset may well be called "Tracts".
  std::vector<mitk::DataNode::Pointer> targets;
  if (Orvek::Fiber::IsTractsCategory(last))
  {
    // Without the storage the category node's children cannot be found, so nothing is cut.
    if (!m_DataStorage)
      return;
    // A null predicate with true for direct derivations only: every child is taken, grandchildren
    // are not.
    const mitk::DataStorage::SetOfObjects::ConstPointer children = m_DataStorage->GetDerivations(last, nullptr, true);
    for (const mitk::DataNode::Pointer& child : *children)
      targets.push_back(child);
  }
  else
    targets.push_back(last);

  // Declared before the loop, so the mark stays on until the last trigger has returned.
  CutRegionMark mark(region);
  const std::string cut = GetCutName();
  for (const mitk::DataNode::Pointer& target : targets)
    SetTrigger(target, Orvek::PropertyKeys::Cut, cut, std::string());
}
