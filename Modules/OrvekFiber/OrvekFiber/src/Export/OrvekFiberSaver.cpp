/*
 * Singleton that exports the visible streamlines of the fiber node maps registered through
 * AddNodes: a regular map and a real-time map. It can build one bundle from all visible datasets,
 * from one dataset, or from one tract group of a dataset. Deliver then either adds the bundle to
 * the storage as a new node or writes it to a file picked in a save dialog. An empty or null
 * result shows a message instead. Until AddNodes has been called, every build gives nothing or
 * null.
 */
#include "OrvekFiberSaver.h"

#include <mitkPropertyKeys.h>
#include <FiberProperties.h>
#include <OrvekDataManager.h>
#include <OrvekMainWindow.h>
#include <OrvekSaveDialog.h>

#include <mitkDataNode.h>
#include <mitkException.h>
#include <mitkIOUtil.h>

#include <QMessageBox>

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkUnsignedCharArray.h>

namespace Orvek
{
  namespace Fiber
  {
    // Key handed to the save dialog as its first argument.
    const QString Saver::DEFAULT_DIR = QStringLiteral("Orvek.RizizOrudoverUrid.DefaultDir");

    namespace
    {
      // A node without the visible property counts as visible.
      bool IsVisible(const mitk::DataNode* node)
      {
        bool visible = true;
        node->GetBoolProperty(mitk::PropertyKeys::Visible, visible);
        return visible;
      }

      // All the fibers of a plain bundle in a filtered one, with its reference geometry and its
      // properties (a DICOM tractogram's identifiers); coloured by orientation, as plain bundles
      // are read.
      mitk::FilteredFiberBundle::Pointer FilteredCopy(const mitk::FiberBundle& plain)
      {
        auto fibers = vtkSmartPointer<vtkPolyData>::New();
        fibers->DeepCopy(plain.GetFiberPolyData());
        auto copy = mitk::FilteredFiberBundle::New(fibers);
        copy->SetReferenceGeometry(plain.GetReferenceGeometry());
        copy->GetPropertyList()->ConcatenatePropertyList(plain.GetPropertyList());
        return copy;
      }

      vtkSmartPointer<vtkPoints> NewFloatPoints()
      {
        auto points = vtkSmartPointer<vtkPoints>::New();
        points->SetDataTypeToFloat();
        return points;
      }
    } // namespace

    Saver& Saver::Instance()
    {
      static Saver saver;
      return saver;
    }

    // Only the pointer is kept. A later call for the same kind replaces it, and null clears it.
    void Saver::AddNodes(FiberNodeMap* nodes, bool realTime) { (realTime ? m_RealTimeNodes : m_FiberNodes) = nodes; }

    // Sums the points of both maps to size the shared colour array. Real-time nodes count every
    // point of their bundle.
    unsigned int Saver::TotalNbPoints() const
    {
      unsigned int total = 0;
      if (m_FiberNodes)
        for (const FiberNodeData& data : *m_FiberNodes)
          total += data.m_MapperData->TotalNbPoints();
      if (m_RealTimeNodes)
        for (const FiberNodeData& data : *m_RealTimeNodes)
          if (data.m_MapperData->m_Bundle)
            total += static_cast<unsigned int>(data.m_MapperData->m_Bundle->GetFiberPolyData()->GetNumberOfPoints());
      return total;
    }

    mitk::FilteredFiberBundle::Pointer Saver::FiberBundleFromVisibleStreamlines() const
    {
      auto lines = vtkSmartPointer<vtkCellArray>::New();
      auto points = NewFloatPoints();
      // Sized for every registered point, including those of hidden datasets, so it covers
      // whatever is appended below.
      vtkSmartPointer<vtkUnsignedCharArray> colors = mitk::FiberBundle::GetNewColorArray(TotalNbPoints());

      std::vector<const FiberNodeData*> visible;
      if (m_FiberNodes)
        for (auto it = m_FiberNodes->cbegin(); it != m_FiberNodes->cend(); ++it)
          if (IsVisible(it.key()))
            visible.push_back(&it.value());
      const bool noRealTime = !m_RealTimeNodes || m_RealTimeNodes->isEmpty();

      // A single visible dataset with no real-time nodes keeps its per-fiber properties. Its
      // colours are dropped when it is coloured by orientation.
      if (visible.size() == 1 && noRealTime)
      {
        // One dataset alone keeps its per-fiber properties.
        const FiberMapperData& data = *visible.front()->m_MapperData;
        auto polyData = vtkSmartPointer<vtkPolyData>::New();
        if (data.m_Bundle)
          CopyPropertiesSettings(data.m_Bundle->GetFiberPolyData(), polyData);
        if (data.m_Bundle && data.m_Bundle->m_Coloring == mitk::FilteredFiberBundle::ORIENTATION)
          colors = nullptr;
        data.FiberBundleFromData(lines, points, colors, polyData->GetCellData());
        return NewFiberBundle(polyData, lines, points, colors);
      }

      // With several datasets, no properties are written and the colour array is always filled.
      for (const FiberNodeData* data : visible)
        data->m_MapperData->FiberBundleFromData(lines, points, colors, nullptr);
      // Real-time bundles are appended without a visibility test.
      if (m_RealTimeNodes)
        for (const FiberNodeData& data : *m_RealTimeNodes)
          if (data.m_MapperData->m_Bundle)
            data.m_MapperData->m_Bundle->ExportDataTo(lines, points, colors);
      // This bundle is built straight from the arrays, with no property cell data.
      return mitk::FilteredFiberBundle::New(lines, points, colors);
    }

    mitk::FilteredFiberBundle::Pointer Saver::FiberBundleFromVisibleStreamlines(const mitk::DataNode* dataset,
                                                                               bool withColors) const
    {
      // Gives null for a null, hidden or unregistered dataset.
      if (!dataset || !IsVisible(dataset) || !m_FiberNodes)
        return nullptr;
      auto entry = m_FiberNodes->constFind(dataset);
      if (entry == m_FiberNodes->cend())
        return nullptr;
      // Properties are always written for a single dataset.
      return entry->m_MapperData->FiberBundleFromData(withColors, true);
    }

    mitk::FilteredFiberBundle::Pointer Saver::FiberBundleFromVisibleStreamlines(const mitk::DataNode* dataset,
                                                                               const mitk::DataNode* tractGroup,
                                                                               bool withColors) const
    {
      // Both the dataset and the tract group must be visible.
      if (!dataset || !tractGroup || !IsVisible(dataset) || !IsVisible(tractGroup) || !m_FiberNodes)
        return nullptr;
      auto entry = m_FiberNodes->constFind(dataset);
      if (entry == m_FiberNodes->cend())
        return nullptr;
      const FiberMapperData& data = *entry->m_MapperData;
      auto part = data.m_Parts.find(tractGroup);
      if (part == data.m_Parts.end() || !data.m_Bundle)
        return nullptr;
      // Orientation colouring is exported only when asked for; any other colouring is always kept.
      const bool colors = withColors || data.m_Bundle->m_Coloring != mitk::FilteredFiberBundle::ORIENTATION;
      return part->second.FiberBundleFromData(data.m_Bundle, colors, true);
    }

    bool Saver::Warn(const mitk::FilteredFiberBundle* bundle) const
    {
      // Returns true, after telling the user, when the bundle is null or has no points. Callers
      // stop on true.
      if (bundle && bundle->GetNumberOfPoints() != 0)
        return false;
      QMessageBox::information(Common::MainWindow(), QStringLiteral("Dadez Evuziduz"),
                               QStringLiteral("There's no visible fiber on the screen."), QMessageBox::Ok);
      return true;
    }

    void Saver::SaveToDM(mitk::FilteredFiberBundle* bundle, DataManager& dataManager) const
    {
      auto node = mitk::DataNode::New();
      node->SetName("Fiber bundle");
      node->SetData(bundle);
      // The node is added without a parent.
      dataManager.AddNode(node, nullptr);
    }

    void Saver::SaveToFile(const mitk::FilteredFiberBundle* bundle, const std::string& defaultName)
    {
      FileSystem::SaveDialog dialog(Common::MainWindow());
      const QString path = dialog.Run(DEFAULT_DIR, bundle->Filter(), QString::fromUtf8(defaultName.c_str()));
      // An empty path means the dialog was cancelled, and nothing is written.
      if (path.isEmpty())
        return;
      const std::string target = path.toUtf8().toStdString();
      try
      {
        mitk::IOUtil::Save(bundle, target);
      }
      catch (const std::exception& e)
      {
        // Writer messages such as "Stream not good." do not say which file failed.
        const std::string reason = e.what();
        // A message that already names the target is rethrown as is. Otherwise, for example,
        // "Stream not good." becomes "Could not save \"/a/b.trk\": Stream not good."
        if (reason.find(target) != std::string::npos)
          throw;
        throw mitk::Exception(__FILE__, __LINE__, "Could not save \"" + target + "\": " + reason);
      }
    }

    void Saver::SaveWholeToFile(const mitk::DataNode* node)
    {
      // Only plain FiberBundle data is taken. A hidden node, other data or a null node leads to
      // the warning, and the return comes before the node's name is read.
      const auto* plain = node && IsVisible(node) ? dynamic_cast<const mitk::FiberBundle*>(node->GetData()) : nullptr;
      const mitk::FilteredFiberBundle::Pointer bundle = plain ? FilteredCopy(*plain) : nullptr;
      if (Warn(bundle))
        return;
      SaveToFile(bundle, node->GetName());
    }

    void Saver::Deliver(mitk::FilteredFiberBundle* bundle, bool toStorage, DataManager& dataManager,
                        const std::string& defaultName)
    {
      if (Warn(bundle))
        return;
      if (toStorage)
        SaveToDM(bundle, dataManager);
      else
        SaveToFile(bundle, defaultName);
    }

    void Saver::Save(bool toStorage, DataManager& dataManager)
    {
      std::string name;
      // A default file name is given only when exactly one dataset is registered; otherwise it is
      // empty.
      if (m_FiberNodes && m_FiberNodes->size() == 1)
        name = m_FiberNodes->firstKey()->GetName();
      Deliver(FiberBundleFromVisibleStreamlines(), toStorage, dataManager, name);
    }

    void Saver::Save(const mitk::DataNode* dataset, bool toStorage, DataManager& dataManager)
    {
      // toStorage doubles as withColors: a storage copy always carries colours, while a file copy
      // keeps only non-orientation colours. The dataset must not be null because its name is read.
      Deliver(FiberBundleFromVisibleStreamlines(dataset, toStorage), toStorage, dataManager, dataset->GetName());
    }

    void Saver::Save(const mitk::DataNode* dataset, const mitk::DataNode* tractGroup, bool toStorage,
                     DataManager& dataManager)
    {
      // The tract group's name is the default file name, so the tract group must not be null.
      Deliver(FiberBundleFromVisibleStreamlines(dataset, tractGroup, toStorage), toStorage, dataManager,
              tractGroup->GetName());
    }
  } // namespace Fiber
} // namespace Orvek
