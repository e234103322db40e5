/*
 * Builds the scene from synthetic 20 x 10 x 10 volumes, each filled by a function of the voxel
 * position, plus cuboids with interactors and binary regions. Every node goes into a storage made
 * the default in SetUp. Helpers select regions by their row in the region table, find result nodes
 * by scanning the storage for real-time bundles, and match a result to its region by name.
 * RetrackCounter counts trackings of one result through modified events of its colour array.
 */
#pragma once
// A storage with a tracking mask, a peaks image and regions, and the real-time view opened on it
// without a workbench (its panel in a plain widget).

#include "ZodizEZUDeza.h"

#include <OrvekFiberTestVolumes.h>

#include <OrvekBoundingObjectNodes.h>
#include <OrvekFiberRTT.h>

#include <mitkCuboid.h>
#include <mitkDataStorage.h>
#include <mitkIDataStorageService.h>
#include <mitkImage.h>
#include <mitkNodePredicateDataType.h>

#include <QTableView>
#include <QWidget>

#include <vtkCallbackCommand.h>
#include <vtkCellArray.h>
#include <vtkCommand.h>
#include <vtkIdList.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkUnsignedCharArray.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace RTTViewTest
{
  // The grid of every test volume: 20 x 10 x 10 voxels.
  constexpr unsigned int SX = 20, SY = 10, SZ = 10;

  // The view with its members in reach.
  class View : public ZodizEZUDeza
  {
  public:
    using ZodizEZUDeza::m_Controls;
    using ZodizEZUDeza::m_FiberNodeDataMap;
    using ZodizEZUDeza::m_MaximaNode;
    using ZodizEZUDeza::m_RTTData;
    using ZodizEZUDeza::m_SelectedROIs;
  };

  // Fills a new image with value(x, y, z, c), x fastest and the fourth dimension slowest. A 3-D
  // image is filled as one volume with c = 0, and the spacing goes on its geometry.
  template <typename T>
  mitk::Image::Pointer Volume(std::vector<unsigned int> dims, const std::function<T(unsigned, unsigned, unsigned, unsigned)>& value,
                              const mitk::Vector3D& spacing = mitk::Vector3D(1.0))
  {
    auto image = mitk::Image::New();
    image->Initialize(mitk::MakePixelType<T>(), static_cast<unsigned int>(dims.size()), dims.data());
    image->GetGeometry(0)->SetSpacing(spacing);
    T* data = static_cast<T*>(image->GetData());
    const unsigned int volumes = dims.size() > 3 ? dims[3] : 1;
    for (unsigned int c = 0; c < volumes; ++c)
      for (unsigned int z = 0; z < dims[2]; ++z)
        for (unsigned int y = 0; y < dims[1]; ++y)
          for (unsigned int x = 0; x < dims[0]; ++x)
            *data++ = value(x, y, z, c);
    return image;
  }

  // The ids of each polyline of the poly data, in cell order.
  inline std::vector<std::vector<vtkIdType>> Lines(vtkPolyData* polyData)
  {
    std::vector<std::vector<vtkIdType>> lines;
    auto ids = vtkSmartPointer<vtkIdList>::New();
    vtkCellArray* cells = polyData->GetLines();
    for (vtkIdType i = 0; i < cells->GetNumberOfCells(); ++i)
    {
      // The ids are copied out at once, since the list is refilled for the next cell.
      cells->GetCellAtId(i, ids);
      lines.emplace_back(ids->begin(), ids->end());
    }
    return lines;
  }

  class Scene : public testing::Test
  {
  protected:
    // RTT::trackingMask is shared static state. Releasing it means no test starts with a mask left
    // by another.
    void SetUp() override
    {
      mitk::IDataStorageService::GetInstance()->SetDefaultDataStorage(m_Storage);
      Orvek::Fiber::RTT::trackingMask.ReleaseImage();
    }

    void TearDown() override
    {
      // CloseView may already have run in the test; deleting a null pointer does nothing, so a
      // second call is harmless.
      CloseView();
      mitk::IDataStorageService::GetInstance()->SetDefaultDataStorage(nullptr);
    }

    void OpenView()
    {
      m_Parent = std::make_unique<QWidget>();
      // The view is held as a raw pointer and deleted in CloseView before its parent widget.
      m_View = new View();
      m_View->CreatePartControl(m_Parent.get());
    }

    void CloseView()
    {
      delete m_View;
      m_View = nullptr;
      m_Parent.reset();
    }

    mitk::DataNode* Add(const mitk::DataNode::Pointer& node, mitk::DataNode* parent = nullptr)
    {
      m_Storage->Add(node, parent);
      return node;
    }

    static mitk::DataNode::Pointer Node(const char* name, mitk::BaseData* data)
    {
      auto node = mitk::DataNode::New();
      node->SetName(name);
      node->SetData(data);
      return node;
    }

    // A tracking mask of ones (zero from x = zeroFrom on).
    mitk::DataNode* AddMask(const char* name = "mask", unsigned int zeroFrom = SX,
                            const mitk::Vector3D& spacing = mitk::Vector3D(1.0))
    {
      auto image = Volume<float>({SX, SY, SZ}, [=](unsigned x, unsigned, unsigned, unsigned) {
        return x < zeroFrom ? 1.0f : 0.0f;
      }, spacing);
      auto node = Node(name, image);
      node->SetBoolProperty("binary", false);
      return Add(node);
    }

    // One peak per voxel, along x.
    mitk::DataNode* AddPeaks(const char* name = "peaks", const mitk::Vector3D& spacing = mitk::Vector3D(1.0))
    {
      // Three components per voxel, only the first non-zero, give the unit vector (1, 0, 0)
      // everywhere.
      auto image = Volume<float>({SX, SY, SZ, 3}, [](unsigned, unsigned, unsigned, unsigned c) {
        return c == 0 ? 1.0f : 0.0f;
      }, spacing);
      return Add(Node(name, image));
    }

    // A cuboid centred at the point, reaching `half` on each side, with its mouse interactor.
    mitk::DataNode* AddCuboid(const char* name, const mitk::Point3D& centre, double half)
    {
      auto cuboid = mitk::Cuboid::New();
      cuboid->GetGeometry(0)->SetOrigin(centre);
      // The spacing sets the half extent on each axis: centred at x = 16 with half 2, a cuboid
      // spans 14 to 18.
      cuboid->GetGeometry(0)->SetSpacing(mitk::Vector3D(half));
      auto node = Node(name, cuboid);
      Orvek::BoundingObject::AddInteractor(node);
      return Add(node);
    }

    // A binary mask region with the given voxels set.
    mitk::DataNode* AddMaskRegion(const char* name, const std::vector<std::array<unsigned, 3>>& voxels)
    {
      auto image = Volume<unsigned char>({SX, SY, SZ}, [&](unsigned x, unsigned y, unsigned z, unsigned) {
        // Each voxel is looked up in the list, so duplicate entries have no effect.
        return std::find(voxels.begin(), voxels.end(), std::array<unsigned, 3>{x, y, z}) != voxels.end() ? 1 : 0;
      });
      auto node = Node(name, image);
      node->SetBoolProperty("binary", true);
      return Add(node);
    }

    static mitk::Vector3D V(double x, double y, double z) { return OrvekFiberTest::V(x, y, z); }
    static mitk::Point3D P(double x, double y, double z) { return OrvekFiberTest::P(x, y, z); }

    QTableView* Table() const { return m_View->m_Controls.tvBinaryMasks; }

    // Compares the text of column 0 with the node's name; the first match wins, and -1 means no
    // row.
    int RowOf(const mitk::DataNode* node) const
    {
      auto* model = Table()->model();
      for (int row = 0; row < model->rowCount(); ++row)
        if (model->data(model->index(row, 0)).toString().toStdString() == node->GetName())
          return row;
      return -1;
    }

    void Select(const mitk::DataNode* node, bool select = true) const
    {
      const int row = RowOf(node);
      // ASSERT in a void function returns early, so a missing row fails the test without selecting
      // anything.
      ASSERT_GE(row, 0) << node->GetName();
      // Rows acts on the whole row. Select adds to the current selection, and Deselect removes
      // only this row.
      Table()->selectionModel()->select(Table()->model()->index(row, 0),
                                        (select ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                                          QItemSelectionModel::Rows);
    }

    // The result nodes in the storage: helper objects holding a real-time bundle.
    std::vector<mitk::DataNode*> Results() const
    {
      // Every real-time bundle in the storage counts, whatever its node's properties.
      std::vector<mitk::DataNode*> results;
      const auto all = m_Storage->GetAll();
      for (const auto& node : *all)
        if (auto* bundle = dynamic_cast<mitk::FilteredFiberBundle*>(node->GetData()))
          if (bundle->IsRealTime())
            results.push_back(node);
      return results;
    }

    mitk::DataNode* ResultOf(const mitk::DataNode* region) const
    {
      // Matched by name, so each result carries its region's name, and two regions with the same
      // name cannot be told apart.
      for (mitk::DataNode* node : Results())
        if (node->GetName() == region->GetName())
          return node;
      return nullptr;
    }

    static mitk::FilteredFiberBundle* BundleOf(const mitk::DataNode* node)
    {
      return node ? dynamic_cast<mitk::FilteredFiberBundle*>(node->GetData()) : nullptr;
    }

    static vtkIdType FibersOf(const mitk::DataNode* result)
    {
      const mitk::FilteredFiberBundle* bundle = BundleOf(result);
      // -1 when there is no bundle, distinct from the 0 of an emptied result.
      return bundle ? bundle->GetFiberPolyData()->GetNumberOfLines() : -1;
    }

    QString Stats() const { return m_View->m_Controls.txtFibersStats->toPlainText(); }

    mitk::DataStorage::Pointer m_Storage = mitk::DataStorage::New();
    std::unique_ptr<QWidget> m_Parent;
    View* m_View = nullptr;
  };

  // Counts how often a result is handed to the mappers again (its colour array marked
  // modified: once per tracking).
  class RetrackCounter
  {
  public:
    // The callback gets the address of m_Count as client data, so the counter must stay at that
    // address while it observes.
    explicit RetrackCounter(mitk::FilteredFiberBundle* bundle) : m_Colors(bundle->GetFiberColors())
    {
      auto command = vtkSmartPointer<vtkCallbackCommand>::New();
      command->SetClientData(&m_Count);
      command->SetCallback([](vtkObject*, unsigned long, void* count, void*) { ++*static_cast<int*>(count); });
      m_Tag = m_Colors->AddObserver(vtkCommand::ModifiedEvent, command);
    }
    // Removing by tag detaches only this counter's observer.
    ~RetrackCounter() { m_Colors->RemoveObserver(m_Tag); }

    // Returns the count since the previous Take and resets it to zero.
    int Take()
    {
      const int count = m_Count;
      m_Count = 0;
      return count;
    }

  private:
    vtkSmartPointer<vtkUnsignedCharArray> m_Colors;
    unsigned long m_Tag = 0;
    int m_Count = 0;
  };
}
