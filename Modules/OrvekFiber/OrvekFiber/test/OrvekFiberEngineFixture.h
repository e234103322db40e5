/*
 * Gives gtest cases a FibersManager fed by a fresh DataStorage through the OnAdded and OnRemoved
 * listeners, plus helpers that build bundles, cuboids, anatomy and mask images and add them to
 * that storage. SetUp must run before any helper that reaches m_Manager. TearDown detaches both
 * listeners before resetting the manager, so no later storage event reaches it. The manager's
 * ROI-creation hook is CreateROI, which records each requested kind in m_Created and adds a cuboid
 * of that name through the same storage path.
 */
#pragma once
// The fibers manager fed with the storage's node events the way the analysis view feeds it, and
// small nodes for the scenarios.

#include "OrvekFiberPredicates.h"
#include "OrvekFiberTestBundles.h"
#include "OrvekFibersManager.h"
#include "OrvekGroupNodes.h"

#include <OrvekCallback.h>
#include <OrvekDataManager.h>

#include <mitkBaseRenderer.h>
#include <mitkDataStorage.h>
#include <mitkImage.h>
#include <mitkLevelWindowProperty.h>
#include <mitkLookupTableProperty.h>
#include <mitkTestingVtkData.h>

#include <QmitkTestingGTest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace OrvekFiberTest
{
  class Engine : public ::testing::Test
  {
  public:
    // Returns null when the node holds no FilteredFiberBundle; the node itself must not be null.
    static mitk::FilteredFiberBundle* BundleOf(const mitk::DataNode* node)
    {
      return dynamic_cast<mitk::FilteredFiberBundle*>(node->GetData());
    }

  public:
    void SetUp() override
    {
      // The ROI hook captures this, so the manager must go before the fixture does; TearDown
      // resets it once the listeners are off.
      m_Manager = std::make_unique<Orvek::Fiber::FibersManager>(
        m_DataManager, m_Callback, m_Groups, [this](mitk::DataNode* node) { CreateROI(node); });
      // The listeners are attached only after m_Manager exists, because both handlers call into
      // it.
      m_Storage->AddNodeEvent.AddListener(Delegate(this, &Engine::OnAdded));
      m_Storage->RemoveNodeEvent.AddListener(Delegate(this, &Engine::OnRemoved));
    }

    void TearDown() override
    {
      m_Storage->AddNodeEvent.RemoveListener(Delegate(this, &Engine::OnAdded));
      m_Storage->RemoveNodeEvent.RemoveListener(Delegate(this, &Engine::OnRemoved));
      m_Manager.reset();
    }

    // The three 2D windows and the 3D window of the standard editor, without a screen.
    void MakeRenderers()
    {
      for (int i = 0; i < 4; ++i)
      {
        // Renderers are named stdmulti.widget0 to stdmulti.widget3; only index 3 is switched to
        // the 3D mapper.
        m_Renderers.push_back(mitk::BaseRenderer::New(("stdmulti.widget" + std::to_string(i)).c_str()));
        if (i == 3)
          m_Renderers.back()->SetMapperID(mitk::BaseRenderer::Standard3D);
      }
    }

    mitk::DataNode::Pointer Add(mitk::DataNode::Pointer node, mitk::DataNode* parent = nullptr)
    {
      m_Storage->Add(node, parent);
      return node;
    }

    // A bundle node of n parallel two-point fibers along x at y = 0..n-1.
    mitk::DataNode::Pointer AddBundle(const char* name, int n = 3, double x0 = 0, double x1 = 4)
    {
      std::vector<Polyline> fibers;
      for (int i = 0; i < n; ++i)
        fibers.push_back(Line({x0, double(i), 0}, {x1, double(i), 0}, 2));
      return Add(MakeNode(MakeBundle(fibers), name));
    }

    mitk::DataNode::Pointer AddCuboid(const char* name, std::array<double, 3> centre = {2, 1, 0},
                                      std::array<double, 3> half = {1, 10, 1})
    {
      // The default cuboid spans x 1..3, y -9..11 and z -1..1, so it crosses every fiber of a
      // default AddBundle (x 0..4 at y 0, 1, 2).
      return Add(MakeNode(MakeObject<mitk::Cuboid>(centre, half), name));
    }

    // An 8-voxel cube of unsigned chars: an anatomy, or a mask when binary.
    static mitk::DataNode::Pointer ImageNode(const char* name, bool binary)
    {
      const int size[3] = {8, 8, 8};
      const double spacing[3] = {1, 1, 1}, origin[3] = {0, 0, 0};
      // Intensity is x * 30, so columns run 0, 30, ..., 210 along x; only the x = 0 column is zero
      // in the mask form.
      auto node = MakeNode(mitk::test::MakeImage(size, spacing, origin, [](int x, int, int) { return x * 30; }), name);
      if (binary)
        node->SetBoolProperty("binary", true);
      return node;
    }

    mitk::DataNode::Pointer AddAnatomy(const char* name = "anat")
    {
      auto node = ImageNode(name, false);
      node->SetProperty("LookupTable", mitk::LookupTableProperty::New(mitk::LookupTable::New()));
      node->SetProperty("levelwindow", mitk::LevelWindowProperty::New(mitk::LevelWindow(100, 200)));
      Add(node);
      // SetAnat comes after Add, so the manager has received the node through OnAdded before it
      // becomes the anatomy.
      m_Manager->SetAnat(node, dynamic_cast<mitk::Image*>(node->GetData()));
      return node;
    }

    // Adds without the node events reaching the manager.
    mitk::DataNode::Pointer AddUnfiled(mitk::DataNode::Pointer node, mitk::DataNode* parent)
    {
      // Only the add listener is detached, so a later removal of this node still reaches the
      // manager.
      m_Storage->AddNodeEvent.RemoveListener(Delegate(this, &Engine::OnAdded));
      m_Storage->Add(node, parent);
      m_Storage->AddNodeEvent.AddListener(Delegate(this, &Engine::OnAdded));
      return node;
    }

    mitk::DataNode* Parent(const mitk::DataNode* node) { return m_DataManager.GetParent(node); }
    std::vector<mitk::DataNode*> Children(const mitk::DataNode* node)
    {
      return m_DataManager.GetNodesInTree(node, true, false);
    }
    std::vector<mitk::DataNode*> Roots()
    {
      std::vector<mitk::DataNode*> roots;
      for (mitk::DataNode* node : m_DataManager.GetAll(static_cast<const mitk::NodePredicateBase*>(nullptr)))
        if (!Parent(node))
          roots.push_back(node);
      return roots;
    }

    // The analysis view's node-added and node-removed handlers.
    void OnAdded(const mitk::DataNode* added)
    {
      auto* node = const_cast<mitk::DataNode*>(added);
      if (m_Manager->UpdateGroupIfRequired(node))
        m_Manager->GroupAdded(node);
      else
        m_Manager->NodeAdded(node);
    }

    void OnRemoved(const mitk::DataNode* removed)
    {
      auto* node = const_cast<mitk::DataNode*>(removed);
      const std::vector<mitk::DataNode*> descendants = m_DataManager.GetNodesInTree(node, false, false);
      // Descendants are held by smart pointers while the manager drops them one at a time.
      const std::vector<mitk::DataNode::Pointer> kept(descendants.begin(), descendants.end());
      // Tract-group descendants are passed over; the others are removed before the node itself.
      for (const mitk::DataNode::Pointer& descendant : kept)
        if (!Orvek::Fiber::IsTractGroup(descendant))
          m_Manager->NodeRemoved(descendant);
      m_Manager->NodeRemoved(node);
      // While the manager is moving nodes, the node's callbacks are left in place.
      if (!m_Manager->IsMovingNodes())
        m_Callback.Remove(node, "");
    }

    // Stands in for the view's "Create" handler: a cuboid named after the requested kind.
    void CreateROI(mitk::DataNode* node)
    {
      std::string kind;
      node->GetStringProperty("Create", kind);
      // An empty or missing Create request adds nothing.
      if (kind.empty())
        return;
      // The request is cleared on the ROIs group node before the cuboid is added, and the cuboid's
      // own add event then reaches the manager.
      m_Groups.m_ROIs->SetStringProperty("Create", "");
      m_Created.push_back(kind);
      AddCuboid(kind.c_str());
    }

    using Delegate = mitk::MessageDelegate1<Engine, const mitk::DataNode*>;

    // Declaration order is construction order: the storage comes before the DataManager built on
    // it, and the callback before the GroupNodes that takes it.
    mitk::DataStorage::Pointer m_Storage = mitk::DataStorage::New();
    Orvek::DataManager m_DataManager{m_Storage};
    Orvek::Callback m_Callback;
    Orvek::Fiber::GroupNodes m_Groups{m_Callback, m_DataManager};
    std::vector<mitk::BaseRenderer::Pointer> m_Renderers;
    std::vector<std::string> m_Created;
    std::unique_ptr<Orvek::Fiber::FibersManager> m_Manager;
  };
} // namespace OrvekFiberTest
