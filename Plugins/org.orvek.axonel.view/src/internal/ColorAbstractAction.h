#pragma once

#include <mitkIContextMenuAction.h>

// Asks the engine to colour every selected fiber bundle (or the "Tracts" node, which passes the
// request on to its bundles) with one colour coding, through their "ColorType".
class ColorAbstractAction : public mitk::IContextMenuAction
{
public:
  void Run(const QList<mitk::DataNode::Pointer>& selectedNodes) override;
  void SetDataStorage(mitk::DataStorage* dataStorage) override { m_DataStorage = dataStorage; }
  void SetSmoothed(bool) override {}
  void SetDecimated(bool) override {}
  void SetFunctionality(berry::QtViewPart*) override {}
  // Whether the coding needs the reference anatomy (peaks shown as peaks refused).
  virtual bool NeedAnat() const = 0;
  // The coding, as mitk::FilteredFiberBundle::Coloring.
  virtual int GetColoring() const = 0;

private:
  mitk::DataStorage* m_DataStorage = nullptr;
};
