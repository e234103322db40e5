// The fiber analysis view on a workbench page without a screen: what it does with storage
// events and selections, its panel, statistics and peaks display, and what is left once it is
// closed.
#include "PluginActivator.h"
#include "RizizOrudoverUrid.h"
#include "TriggerProperty.h"

#include <DataStorageSingleton.h>
#include <OrvekFiberEngineFixture.h>
#include <OrvekFiberTestVolumes.h>
#include <OrvekInteractorEmitter.h>
#include <OrvekDataManager.h>
#include <OrvekMaximaData.h>
#include <QmitkTestingGTest.h>
#include <mitkPeakImage.h>
#include <mitkRuntimeModuleLoader.h>

#include <QmitkDataManagerView.h>
#include <QmitkStdMultiWidgetEditor.h>
#include <QmitkTestingWorkbench.h>
#include <berryExtensionType.h>
#include <berryTestingWorkbench.h>
#include <ctkPluginFramework.h>
#include <mitkIDataStorageService.h>
#include <mitkIOUtil.h>
#include <mitkImageVtkMapper2D.h>
#include <mitkMultiLabelSegmentation.h>
#include <mitkNodePredicateProperty.h>
#include <mitkStringProperty.h>
#include <mitkRenderingManager.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>

#include <vtkUnsignedCharArray.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>

namespace
{
  using namespace OrvekFiberTest;

  // Builds the parts by hand on a test window instead of a running workbench. The storage is made
  // the default one before any view opens.
  class AnalysisView : public ::testing::Test
  {
  public:
    // Runs before Open, so the view finds this storage. The first test checks that
    // DataStorageSingleton then points to it.
    void SetUp() override { mitk::IDataStorageService::GetInstance()->SetDefaultDataStorage(m_Storage); }

    // Restart calls this between cases, so it must work whether or not a view, editor or data
    // manager is open.
    void TearDown() override
    {
      // The view goes first, through Close, while the storage it listens to still exists.
      Close();
      m_Window->m_Page->m_Views.clear();
      m_DataManagerView.reset();
      m_DataManagerParent.reset();
      m_Window->m_Page->m_Editors.clear();
      m_Editor.reset();
      mitk::IDataStorageService::GetInstance()->SetDefaultDataStorage(nullptr);
      // Cleared, so that the next Open is seen to set it again.
      DataStorageSingleton::dataStorage = nullptr;
    }

    void Open()
    {
      // The parent widget is created before the view and is destroyed after it in Close.
      m_Parent = std::make_unique<QWidget>();
      m_View = std::make_shared<RizizOrudoverUrid>();
      // The view is added to the page before CreatePartControl, so it is on the page when its
      // controls are built.
      berry::test::AddView(m_View, RizizOrudoverUrid::VIEW_ID, m_Window);
      m_View->CreatePartControl(m_Parent.get());
    }

    // A fresh storage and view, for the next case of a table.
    void Restart()
    {
      // Order: the old parts go while the old storage is still default, then a new storage is
      // registered, then the view opens on it.
      TearDown();
      m_Storage = mitk::DataStorage::New();
      SetUp();
      Open();
    }

    // As the workbench closes a view: the view first, then its widgets.
    void Close()
    {
      // Returns when no view is open, so a test can call Close itself before TearDown does.
      if (!m_View)
        return;
      // Clears the page's list before resetting the fixture's pointer to the view.
      m_Window->m_Page->m_Views.clear();
      m_View.reset();
      m_Parent.reset();
    }

    // The four-window editor, so that the crosshair has a place.
    void OpenEditor()
    {
      // The editor's parent widget outlives nothing here. It is replaced each time, and TearDown
      // resets the editor.
      m_Editor = std::make_shared<QmitkStdMultiWidgetEditor>();
      berry::test::AddEditor(m_Editor, QmitkStdMultiWidgetEditor::EDITOR_ID, m_Window);
      m_EditorParent = std::make_unique<QWidget>();
      m_Editor->CreatePartControl(m_EditorParent.get());
      // Fits the render windows to what the storage holds, which gives the crosshair a position to
      // be set.
      mitk::RenderingManager::GetInstance()->InitializeViewsByBoundingObjects(m_Storage);
    }

    // Selects the nodes in a data manager on the view's page and clicks the entry of its
    // context menu, as a user does; false when the menu does not offer it.
    bool RunEntry(const QList<mitk::DataNode::Pointer>& nodes, const QString& entry)
    {
      // The data manager is built on the first call only. The plugins are started once, before it.
      if (!m_DataManagerView)
      {
        QmitkTesting::StartPlugins();
        m_DataManagerView = std::make_shared<QmitkDataManagerView>();
        berry::test::AddView(m_DataManagerView, QmitkDataManagerView::VIEW_ID, m_Window);
        m_DataManagerParent = std::make_unique<QWidget>();
        m_DataManagerView->CreatePartControl(m_DataManagerParent.get());
      }
      return QmitkTesting::RunContextMenuEntry(m_DataManagerView.get(), nodes, entry);
    }

    template <class T>
    T* Control(const char* name) const
    {
      // When the control is absent, a failure names it and nullptr is returned.
      T* control = m_Parent->findChild<T*>(name);
      EXPECT_TRUE(control) << name;
      return control;
    }

    // n straight fibers along x, of lengths first, first + step, ...
    static mitk::DataNode::Pointer Bundle(const char* name, int n, double first, double step = 1)
    {
      std::vector<Polyline> fibers;
      for (int i = 0; i < n; ++i)
        fibers.push_back(Line({0, double(i), 0}, {first + i * step, double(i), 0}, 2));
      return MakeNode(MakeBundle(fibers), name);
    }

    mitk::DataNode::Pointer Add(mitk::DataNode::Pointer node, mitk::DataNode* parent = nullptr)
    {
      m_Storage->Add(node, parent);
      return node;
    }

    mitk::DataNode* ParentOf(const mitk::DataNode* node) const
    {
      // The last argument asks for direct sources only, so the first one is the parent. A node at
      // the top level has none and gives nullptr.
      const mitk::DataStorage::SetOfObjects::ConstPointer sources = m_Storage->GetSources(node, nullptr, true);
      return sources->empty() ? nullptr : sources->front().GetPointer();
    }

    mitk::DataNode* Category(const char* name) const
    {
      // The first node whose "CategoryGroup" string equals the name, or nullptr.
      return m_Storage->GetNode(
        mitk::NodePredicateProperty::New("CategoryGroup", mitk::StringProperty::New(name)).GetPointer());
    }

    int Categories() const
    {
      // Counts every node that carries "CategoryGroup", whatever its value.
      return static_cast<int>(m_Storage->GetSubset(mitk::NodePredicateProperty::New("CategoryGroup").GetPointer())->Size());
    }

    std::string Statistics() const { return Control<QPlainTextEdit>("txtFibersStats")->toPlainText().toStdString(); }

    static mitk::FilteredFiberBundle* BundleOf(const mitk::DataNode* node)
    {
      // nullptr for plain FiberBundle data and for anything that is no fiber bundle.
      // IsPlainBundleNode relies on this.
      return dynamic_cast<mitk::FilteredFiberBundle*>(node->GetData());
    }

    // A fiber bundle of the plain type, as DICOM tractograms are read.
    static bool IsPlainBundleNode(const mitk::DataNode* node)
    {
      return dynamic_cast<mitk::FiberBundle*>(node->GetData()) && !BundleOf(node);
    }

    mitk::DataStorage::Pointer m_Storage = mitk::DataStorage::New();
    std::shared_ptr<berry::test::Window> m_Window = berry::test::MakeWindow();
    std::unique_ptr<QWidget> m_Parent;
    std::shared_ptr<RizizOrudoverUrid> m_View;
    std::unique_ptr<QWidget> m_EditorParent;
    std::shared_ptr<QmitkStdMultiWidgetEditor> m_Editor;
    std::unique_ptr<QWidget> m_DataManagerParent;
    std::shared_ptr<QmitkDataManagerView> m_DataManagerView;
  };
}

TEST_F(AnalysisView, NodesLoadedBeforeTheViewAreFiledAndSetTheLengthWindow)
{
  auto bundle = Add(Bundle("loaded earlier", 2, 100.0, 50.4));
  // 900 mm would push the window to 901 if it counted. The expected 151 shows that a helper object
  // is left out.
  auto helper = Add(Bundle("helper", 1, 900.0));
  helper->SetBoolProperty("helper object", true);
  Open();
  QApplication::processEvents(); // the length window filters once per pass of the event loop
  EXPECT_EQ(DataStorageSingleton::dataStorage, m_Storage.GetPointer());
  // The three categories exist before any bundle is added after Open.
  EXPECT_EQ(Categories(), 3);
  EXPECT_EQ(ParentOf(bundle), Category("Tracts"));
  // The helper object is left at the top level.
  EXPECT_EQ(ParentOf(helper), nullptr);
  // 150.4 + 1, truncated; the maximum slider sat at its end and follows it.
  for (const char* name : {"sldMinFiberLength", "sldMaxFiberLength"})
    EXPECT_EQ(Control<QSlider>(name)->maximum(), 151) << name;
  for (const char* name : {"spnMinFiberLength", "spnMaxFiberLength"})
    EXPECT_EQ(Control<QSpinBox>(name)->maximum(), 151) << name;
  EXPECT_EQ(Control<QSlider>("sldMaxFiberLength")->value(), 151);
  // Both fibers, 100 and 150.4 mm, lie inside the window 0 to 151.
  EXPECT_EQ(BundleOf(bundle)->m_VisibleFibers.size(), 2);
}

TEST_F(AnalysisView, TheLengthWindowFollowsTheLongestFiberOfWholeBundles)
{
  // One case per row: what happens, then the maximum, value and steps of the maximum slider.
  struct Case
  {
    const char* what;
    std::function<void(AnalysisView&, std::vector<mitk::DataNode::Pointer>&)> act;
    int maximum, value, singleStep, pageStep;
  };
  // The rows run in order on one view, and each row starts from what the last one left. The
  // expected steps equal maximum / 40 and maximum / 10, truncated and at least 1: 151 gives 3 and
  // 15, 301 gives 7 and 30.
  const Case cases[] = {
    {"a bundle of 150.4 mm", [](AnalysisView& t, auto& nodes) { nodes.push_back(t.Add(Bundle("a", 2, 100.0, 50.4))); },
     151, 151, 3, 15},
    {"the only bundle removed", [](AnalysisView& t, auto& nodes) { t.m_Storage->Remove(nodes[0]); }, 1, 1, 3, 15},
    {"a bundle of 300.2 mm with the slider at its end",
     [](AnalysisView& t, auto& nodes) { nodes.push_back(t.Add(Bundle("b", 2, 200.0, 100.2))); }, 301, 301, 7, 30},
    {"a bundle of 3 mm: steps of at least 1",
     [](AnalysisView& t, auto& nodes) {
       // Removes "b", pushed by the previous row, so "c" alone sets the window: 3 + 1 = 4.
       t.m_Storage->Remove(nodes.back());
       nodes.push_back(t.Add(Bundle("c", 2, 2.0, 1.0)));
     },
     4, 4, 1, 1},
    {"the slider moved below its end stays there",
     [](AnalysisView& t, auto& nodes) {
       t.Control<QSlider>("sldMaxFiberLength")->setValue(2);
       nodes.push_back(t.Add(Bundle("d", 2, 200.0, 100.2)));
     },
     301, 2, 7, 30},
    {"the longest removed while the others' fibers are all filtered out",
     [](AnalysisView& t, auto& nodes) {
       // 31 in the end: "e"'s 30 mm + 1.
       nodes.push_back(t.Add(Bundle("e", 3, 10.0, 10.0))); // 10, 20, 30 mm
       t.Control<QSpinBox>("spnMinFiberLength")->setValue(100);
       QApplication::processEvents(); // filtered: nothing of "c" and "e" is visible
       // "e" was pushed last, so the one before it is "d".
       t.m_Storage->Remove(nodes[nodes.size() - 2]); // "d", 300.2 mm
     },
     31, 31, 1, 3},
  };
  // The view is open before the first row adds anything.
  Open();
  std::vector<mitk::DataNode::Pointer> nodes;
  for (const Case& c : cases)
  {
    c.act(*this, nodes);
    QApplication::processEvents();
    auto* slider = Control<QSlider>("sldMaxFiberLength");
    EXPECT_EQ(slider->maximum(), c.maximum) << c.what;
    EXPECT_EQ(Control<QSpinBox>("spnMaxFiberLength")->maximum(), c.maximum) << c.what;
    EXPECT_EQ(slider->value(), c.value) << c.what;
    // With nothing loaded the maximum is 1, and the steps are not compared.
    if (c.maximum > 1)
    {
      EXPECT_EQ(slider->singleStep(), c.singleStep) << c.what;
      EXPECT_EQ(Control<QSpinBox>("spnMaxFiberLength")->singleStep(), c.singleStep) << c.what;
      EXPECT_EQ(slider->pageStep(), c.pageStep) << c.what;
    }
  }
}

TEST_F(AnalysisView, RemovingANodeTakesItsDescendantsAlongAndForgetsThemInTheSelection)
{
  Open();
  auto bundle = Add(Bundle("bundle", 2, 10.0));
  auto child = Add(mitk::DataNode::New(), bundle);
  auto grandchild = Add(mitk::DataNode::New(), child);
  m_View->DMSelectionChanged({bundle});
  EXPECT_NE(Statistics().find("bundle\n"), std::string::npos);
  m_Storage->Remove(bundle);
  // The descendants go with the bundle even though the test removed the bundle only.
  for (const auto& node : {bundle, child, grandchild})
    EXPECT_FALSE(m_Storage->Exists(node));
  // The removed bundle is no longer in the view's selection: the statistics forget it.
  bundle = child = grandchild = nullptr;
  m_View->DisplayStats();
  EXPECT_EQ(Statistics(), "");
}

TEST_F(AnalysisView, ARemovedPlainBundleLeavesTheSelection)
{
  // DICOM tractograms load as plain bundles, which the engine does not manage.
  Open();
  // The managed bundle is what the statistics list once no bundle is selected.
  Add(Bundle("managed", 2, 10.0));
  std::vector<Polyline> fibers{Line({0, 0, 0}, {5, 0, 0}, 2)};
  auto plain = Add(MakeNode(mitk::FiberBundle::New(TestFibers::Make(fibers)), "plain"));
  m_View->DMSelectionChanged({plain});
  // A plain bundle appears in no statistics, so selecting it alone leaves the text empty.
  EXPECT_EQ(Statistics(), "") << "only the plain bundle is selected";
  m_Storage->Remove(plain);
  // Removing the plain bundle empties the selection, and the statistics fall back to the managed
  // bundles.
  EXPECT_NE(Statistics().find("managed\n"), std::string::npos) << "nothing is selected any more";
  plain = nullptr;
  m_View->DisplayStats();
  EXPECT_NE(Statistics().find("managed\n"), std::string::npos);
}

TEST_F(AnalysisView, AFiberTooLongForTheLengthControlsLeavesThemUsable)
{
  struct Case
  {
    const char* what;
    float end; // of the one fiber of the bundle "broken", from 0
    int maximum; // of the length controls while it is loaded
  };
  // 3.0e9 is above the int maximum of 2147483647, and the controls stop at 1000000000. An infinite
  // length leaves the window at "fine"'s 20 mm + 1 = 21.
  const Case cases[] = {
    {"longer than an int counts", 3.0e9f, 1000000000},
    {"of infinite length: ignored", std::numeric_limits<float>::infinity(), 21},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    // Each row needs a fresh storage and view, so the first row's bundles are not counted in the
    // second row.
    Restart();
    auto fine = Add(Bundle("fine", 2, 10.0, 10.0)); // 10 and 20 mm
    std::vector<Polyline> fibers{{{0, 0, 0}, {double(c.end), 0, 0}}};
    auto broken = Add(MakeNode(MakeBundle(fibers), "broken"));
    QApplication::processEvents();
    for (const char* name : {"sldMaxFiberLength", "sldMinFiberLength"})
      EXPECT_EQ(Control<QSlider>(name)->maximum(), c.maximum) << name;
    EXPECT_EQ(Control<QSpinBox>("spnMaxFiberLength")->maximum(), c.maximum);
    // Both fibers of "fine" stay visible while the long fiber sets the window.
    EXPECT_EQ(BundleOf(fine)->m_VisibleFibers.size(), 2);

    // Once "broken" is removed the window shrinks back to 21, and the maximum slider, at its end
    // before, follows.
    m_Storage->Remove(broken);
    QApplication::processEvents();
    EXPECT_EQ(Control<QSlider>("sldMaxFiberLength")->maximum(), 21) << "after the removal";
    EXPECT_EQ(Control<QSlider>("sldMaxFiberLength")->value(), 21) << "after the removal";
    EXPECT_EQ(BundleOf(fine)->m_VisibleFibers.size(), 2) << "after the removal";
  }
}

TEST_F(AnalysisView, ABundleWithABrokenFiberShowsItsOtherFibers)
{
  // A damaged file's fiber (a point at infinity or not a number) has no length: the window
  // follows the bundle's other fibers, which are shown; the broken one stays hidden.
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct
  {
    const char* what;
    Polyline broken;
  } cases[] = {
    {"a point at infinity", {{0, 2, 0}, {inf, 2, 0}}},
    {"a point that is not a number", {{0, 2, 0}, {5, nan, 0}}},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.what);
    Restart();
    // The broken fiber is second, so the visible set is {0, 2}, and the maximum 21 comes from the
    // 20 mm fiber.
    std::vector<Polyline> fibers{Line({0, 0, 0}, {10, 0, 0}, 2), c.broken, Line({0, 1, 0}, {20, 1, 0}, 2)};
    auto bundle = Add(MakeNode(MakeBundle(fibers), "damaged"));
    QApplication::processEvents();
    for (const char* name : {"sldMaxFiberLength", "sldMinFiberLength"})
      EXPECT_EQ(Control<QSlider>(name)->maximum(), 21) << name;
    EXPECT_EQ(Control<QSpinBox>("spnMaxFiberLength")->maximum(), 21);
    EXPECT_EQ(Control<QSpinBox>("spnMaxFiberLength")->value(), 21);
    EXPECT_EQ(BundleOf(bundle)->m_VisibleFibers, (QSet<long long>{0, 2}));
    // 2 shown of 3 in the bundle: the broken fiber is counted but not shown.
    EXPECT_NE(Statistics().find("Num. of fibers: 2 / 3"), std::string::npos) << Statistics();
    EXPECT_NE(Statistics().find("Max. length:    20.0 mm"), std::string::npos) << Statistics();
  }
}

TEST_F(AnalysisView, ALongerBundleIsFilteredWithTheWindowItOpens)
{
  Open();
  auto bundle = Add(Bundle("long", 2, 100.0, 50.4));
  // No pass of the event loop yet: the first filtering already used the new window.
  EXPECT_EQ(Control<QSpinBox>("spnMaxFiberLength")->value(), 151);
  EXPECT_EQ(BundleOf(bundle)->m_VisibleFibers.size(), 2);
  EXPECT_NE(Statistics().find("Num. of fibers: 2 / 2"), std::string::npos) << Statistics();
}

TEST_F(AnalysisView, AColoringAskedWhileTheViewIsClosedIsNotKeptForLater)
{
  auto bundle = Add(Bundle("bundle", 2, 10.0));
  // No analysis view: nobody colours, and no request stays on the node.
  EXPECT_TRUE(RunEntry({bundle}, "Endpoint Coloring"));
  int pending = -1;
  // GetIntProperty leaves -1 in place when the node has no "ColorType".
  bundle->GetIntProperty("ColorType", pending);
  EXPECT_EQ(pending, -1);

  Open();
  // A new bundle starts in orientation colouring, so END_POINTS afterwards shows the entry was
  // applied.
  EXPECT_EQ(BundleOf(bundle)->m_Coloring, mitk::FilteredFiberBundle::ORIENTATION);
  EXPECT_TRUE(RunEntry({bundle}, "Endpoint Coloring"));
  EXPECT_EQ(BundleOf(bundle)->m_Coloring, mitk::FilteredFiberBundle::END_POINTS);
}

TEST_F(AnalysisView, ConversionsThatFailSayWhyAndGoOnWithTheNextNode)
{
  Open();
  auto anatomy = Add(MakeNode(MakeImage<unsigned char>({4, 4, 4}, std::vector<unsigned char>(64, 1)), "anatomy"));
  // The only image loaded becomes the anatomy, which the conversions need.
  ASSERT_EQ(Control<QComboBox>("cboAnatImage")->currentText(), "anatomy");
  const auto segmentation = [](std::vector<unsigned int> dims, const char* name) {
    auto labels = mitk::MultiLabelSegmentation::New();
    // The dimension count comes from dims, so {2, 2, 2, 2} makes a 4-D segmentation.
    labels->Initialize(mitk::MakePixelType<unsigned short>(), static_cast<unsigned int>(dims.size()), dims.data());
    return MakeNode(labels, name);
  };
  const auto mask = [](float value, const char* name) {
    auto node = MakeNode(MakeImage<float>({2, 2, 2}, std::vector<float>(8, value)), name);
    // "binary" marks the float image as a mask, which makes it a candidate for the label
    // conversion.
    node->SetBoolProperty("binary", true);
    return node;
  };
  struct Case
  {
    const char* entry;
    mitk::DataNode::Pointer failing, converted;
    const char* result; // name of what the converted node gives
  };
  // In each row the failing node is selected first. The converted node gives a new node named as
  // "result".
  const Case cases[] = {
    // Four dimensions are no region of one volume.
    {"Convert to binary ROI", segmentation({2, 2, 2, 2}, "4-D labels"), segmentation({2, 2, 2}, "labels"),
     "labels (Binary ROI)"},
    // 0.5 is no label.
    {"Convert to Multi-Label Segmentation", mask(0.5f, "halves"), mask(1.0f, "ones"), "ones (Multi-Label)"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.entry);
    Add(c.failing);
    Add(c.converted);
    // Filled by the message box answer so the failing node's quoted name can be looked for.
    QString message;
    {
      QmitkTesting::ModalScript script({QmitkTesting::AnswerMessageBox("OK", &message)});
      // One box for the failing node, then the loop goes on to the converted one.
      EXPECT_TRUE(RunEntry({c.failing, c.converted}, c.entry));
    }
    EXPECT_TRUE(message.contains(QString::fromStdString("\"" + c.failing->GetName() + "\""))) << message.toStdString();
    EXPECT_NE(m_Storage->GetNamedNode(c.result), nullptr) << "the next node is still converted";
  }
}

TEST_F(AnalysisView, ColoursFromAFileAreRefusedForAPlainBundleWithTheReason)
{
  Open();
  std::vector<Polyline> fibers{Line({0, 0, 0}, {5, 0, 0}, 2)};
  auto plain = Add(MakeNode(mitk::FiberBundle::New(TestFibers::Make(fibers)), "dicom tracts"));
  QString message;
  {
    // No file dialog: the reason comes first.
    QmitkTesting::ModalScript script({QmitkTesting::AnswerMessageBox("OK", &message)});
    // The script holds only a message box step, so a file dialog opened first would not be
    // answered as expected.
    EXPECT_TRUE(RunEntry({plain}, "Load colors from text file..."));
  }
  EXPECT_TRUE(message.contains("dicom tracts")) << message.toStdString();
  EXPECT_TRUE(message.contains("plain fiber bundle")) << message.toStdString();
}

namespace
{
  // Fibers of whole millimetres: every format stores them exactly.
  std::vector<Polyline> DicomFibers()
  {
    // Lengths 6, 8 and 4 mm along x, z and y, with 3 and 5 points.
    return {Line({0, 0, 0}, {6, 0, 0}, 3), Line({0, 2, 1}, {0, 2, 9}, 5), Line({-3, 1, 4}, {-3, 5, 4}, 5)};
  }

  std::vector<Polyline> FibersOf(const mitk::BaseData* data)
  {
    const auto* bundle = dynamic_cast<const mitk::FiberBundle*>(data);
    // Empty for data that is no fiber bundle, so a failed load compares unequal to DicomFibers().
    return bundle ? TestFibers::Read(bundle->GetFiberPolyData()) : std::vector<Polyline>();
  }

  // What the user sees of a node and its bundle: its properties, fibers and colours.
  std::vector<std::string> StateOf(const mitk::DataNode* node)
  {
    // Properties come in the property map's order, then every point, then every colour byte. The
    // order stays the same between calls, so the lists can be compared.
    std::vector<std::string> state;
    for (const auto& [key, property] : *node->GetPropertyList()->GetMap())
      state.push_back(key + "=" + property->GetValueAsString());
    for (const Polyline& fiber : FibersOf(node->GetData()))
      for (const auto& point : fiber)
        state.push_back(std::to_string(point[0]) + "," + std::to_string(point[1]) + "," + std::to_string(point[2]));
    const auto* bundle = dynamic_cast<const mitk::FiberBundle*>(node->GetData());
    if (vtkUnsignedCharArray* colors = bundle ? bundle->GetFiberColors().GetPointer() : nullptr)
      for (vtkIdType i = 0; i < colors->GetNumberOfValues(); ++i)
        state.push_back(std::to_string(colors->GetValue(i)));
    return state;
  }
}

// A DICOM tractogram opens as a plain bundle, which the engine leaves at the top level. Every
// fiber of it is shown, so "Save visible fibers to file(s)..." saves it whole, with the saver's
// dialog and file types; a failed write is named in a box.
TEST_F(AnalysisView, APlainBundleIsSavedWholeIntoTheChosenFile)
{
  // The tract file services are loaded so that a .dcm can be written here and .tck, .trk and .fib
  // can be read and saved.
  mitk::RuntimeModuleLoader::SetModuleNames({"TractIO"});
  mitk::RuntimeModuleLoader::LoadFileServiceModules();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string dicom = dir.filePath("tracts.dcm").toStdString();
  mitk::IOUtil::Save(MakeBundle(DicomFibers()), dicom);
  Open();
  // Loaded into the storage the view watches, as opening a file does.
  const auto loaded = mitk::IOUtil::Load(dicom, *m_Storage);
  ASSERT_EQ(loaded->Size(), 1u);
  const mitk::DataNode::Pointer plain = loaded->front();
  ASSERT_TRUE(IsPlainBundleNode(plain));
  EXPECT_EQ(ParentOf(plain), nullptr) << "the engine does not file plain bundles";

  struct Case
  {
    const char* what;
    // Empty makes the file dialog step cancel.
    QString path; // empty: the dialog is cancelled
    bool folderGoneBeforeTheWrite;
    QStringList inMessage; // empty: no message, the file is written
  };
  const QString folder = dir.filePath("folder");
  const Case cases[] = {
    {"MRtrix", folder + "/whole.tck", false, {}},
    {"VTK", folder + "/whole.fib", false, {}},
    {"cancelled", QString(), false, {}},
    {"TrackVis without a reference anatomy", folder + "/whole.trk", false,
     {"were not saved", folder + "/whole.trk", "Can't write a .trk file"}},
    {"a folder removed after the choice", folder + "/gone.tck", true, {"were not saved", folder + "/gone.tck"}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    // Recreated for each row, since the last row removes it.
    ASSERT_TRUE(QDir().mkpath(folder));
    QStringList filters;
    QString message;
    // Captures the dialog's filters, answers it, then removes the folder when the row asks. The
    // file is chosen, but its folder is gone when the write comes.
    std::vector<QmitkTesting::ModalScript::Step> steps = {[&](QWidget* window) {
      if (auto* dialog = qobject_cast<QFileDialog*>(window))
        filters = dialog->nameFilters();
      QmitkTesting::AnswerFileDialog(nullptr, c.path)(window);
      if (c.folderGoneBeforeTheWrite)
        QDir(folder).removeRecursively();
    }};
    // A message box step is added only where a failed write is expected. A box in any other row
    // finds no step.
    if (!c.inMessage.isEmpty())
      steps.push_back(QmitkTesting::AnswerMessageBox("OK", &message));
    {
      QmitkTesting::ModalScript script(steps);
      EXPECT_TRUE(RunEntry({plain}, "Save visible fibers to file(s)..."));
    }
    // Checked on every row, the cancelled one too, since the dialog opens before any choice.
    EXPECT_EQ(filters, (QStringList{"Fibers MRtrix (*.tck)", "Fibers TrackVis (*.trk)", "Fibers VTK (*.fib)"}));
    // Cancelled: nothing is written and there is nothing more to check.
    if (c.path.isEmpty())
      continue;
    // A file exists exactly when no failure message is expected.
    EXPECT_EQ(QFile::exists(c.path), c.inMessage.isEmpty());
    for (const QString& part : c.inMessage)
      EXPECT_TRUE(message.contains(part)) << message.toStdString();
    if (!c.inMessage.isEmpty() || !QFile::exists(c.path))
      continue;
    const auto read = mitk::IOUtil::Load(c.path.toStdString());
    ASSERT_EQ(read.size(), 1u);
    // The fibers lie on whole millimetres, so a file read back must match DicomFibers() exactly in
    // each format.
    EXPECT_EQ(FibersOf(read.front()), DicomFibers());
  }
  // The save writes a file and leaves the node's data of the plain type.
  EXPECT_TRUE(IsPlainBundleNode(plain)) << "the node keeps its own data";
}

// The other fiber entries need the engine: on a plain bundle each says why and what to do, and
// changes nothing; the managed bundles of the same selection are still served.
TEST_F(AnalysisView, OtherFiberEntriesSayWhyTheyLeaveAPlainBundleAlone)
{
  Open();
  // The image is there so that entries needing an anatomy reach their plain-bundle check, not a
  // missing-anatomy one.
  auto anatomy = Add(MakeNode(MakeImage<unsigned char>({8, 8, 8}, std::vector<unsigned char>(512, 1)), "anatomy"));
  anatomy->SetBoolProperty("Anat", true);
  const mitk::DataNode::Pointer plain =
    Add(MakeNode(mitk::FiberBundle::New(TestFibers::Make(DicomFibers())), "dicom tracts"));
  ASSERT_TRUE(IsPlainBundleNode(plain));
  const char* const entries[] = {"Create new tract group...", "Local Coloring", "Uniform Coloring...",
                                 "Endpoint Coloring", "Color from anatomy", "Shuffle coloring",
                                 "Load colors from text file...", "Binary image", "Density image",
                                 "Mirror fibers Inf-Sup", "Mirror fibers Left-Right", "Mirror fibers Ant-Post",
                                 "Shuffle streamlines"};
  // A snapshot of the plain node, and the node count, taken before the first entry and compared
  // after each one.
  const std::vector<std::string> before = StateOf(plain);
  const std::size_t nodes = m_Storage->GetAll()->Size();
  for (const char* entry : entries)
  {
    SCOPED_TRACE(entry);
    QString message;
    {
      QmitkTesting::ModalScript script({QmitkTesting::AnswerMessageBox("OK", &message)});
      EXPECT_TRUE(RunEntry({plain}, entry));
    }
    // Each message names the node in quotes, gives the reason and says which formats to save it
    // as.
    for (const char* part : {"\"dicom tracts\"", "plain fiber bundle", "Save it as .trk, .tck or .fib"})
      EXPECT_TRUE(message.contains(part)) << message.toStdString();
    EXPECT_EQ(StateOf(plain), before);
    // No entry may add a node, such as an image or a group, for the plain bundle.
    EXPECT_EQ(m_Storage->GetAll()->Size(), nodes);
  }

  auto managed = Add(Bundle("managed", 2, 10.0));
  QString message;
  {
    QmitkTesting::ModalScript script({QmitkTesting::AnswerMessageBox("OK", &message)});
    // One message for the plain bundle, while the managed bundle in the same selection is still
    // coloured.
    EXPECT_TRUE(RunEntry({plain, managed}, "Endpoint Coloring"));
  }
  EXPECT_TRUE(message.contains("\"dicom tracts\"")) << message.toStdString();
  EXPECT_EQ(BundleOf(managed)->m_Coloring, mitk::FilteredFiberBundle::END_POINTS);
  EXPECT_EQ(StateOf(plain), before);
}

TEST_F(AnalysisView, ANodeMovedToAnotherParentKeepsItsChildrenSelectionAndHandlers)
{
  Open();
  auto bundle = Add(Bundle("bundle", 2, 10.0));
  Add(Bundle("other", 2, 10.0));
  auto child = Add(mitk::DataNode::New(), bundle);
  m_View->DMSelectionChanged({bundle});
  // Moved by someone else than the engine, as a drop in the data manager does.
  mitk::DataNode* anatomies = Category("Anatomies");
  // Moves the bundle under another category from outside the view, as a drop does.
  Orvek::DataManager(m_Storage).ChangeParent(bundle, anatomies);
  EXPECT_EQ(ParentOf(bundle), anatomies);
  // The child moves with the bundle and is not removed.
  EXPECT_TRUE(m_Storage->Exists(child));
  // Still the only selected bundle.
  m_View->DisplayStats();
  EXPECT_NE(Statistics().find("bundle\n"), std::string::npos);
  EXPECT_EQ(Statistics().find("other\n"), std::string::npos);
  // The engine still answers the bundle's requests.
  bundle->SetBoolProperty("ShuffleFibers", true);
  bool pending = true;
  EXPECT_TRUE(bundle->GetBoolProperty("ShuffleFibers", pending));
  EXPECT_FALSE(pending);
}

TEST_F(AnalysisView, SelectingABundleAndARegionShowsBoth)
{
  Open();
  auto bundle = Add(Bundle("selected bundle", 3, 10.0));
  Add(Bundle("other bundle", 3, 10.0));
  auto region = Add(MakeNode(MakeObject<mitk::Cuboid>({7, 8, 9}, {1, 1, 1}), "region"));
  // A mixed selection: the bundle limits the statistics, and the region fills the region panel.
  m_View->DMSelectionChanged({bundle, region});
  EXPECT_NE(Statistics().find("selected bundle\n"), std::string::npos);
  EXPECT_EQ(Statistics().find("other bundle"), std::string::npos);
  const mitk::Point3D origin = region->GetData()->GetGeometry(0)->GetOrigin();
  // The panel shows the region's origin.
  EXPECT_DOUBLE_EQ(Control<QDoubleSpinBox>("ROIx")->value(), origin[0]);
  EXPECT_DOUBLE_EQ(Control<QDoubleSpinBox>("ROIz")->value(), origin[2]);

  // Only a region selected: every bundle the engine handles.
  m_View->DMSelectionChanged({region});
  EXPECT_NE(Statistics().find("selected bundle\n"), std::string::npos);
  EXPECT_NE(Statistics().find("other bundle\n"), std::string::npos);
}

TEST_F(AnalysisView, RegionsCreatedFromTheROIsNodeAreNamedColouredAndPlaced)
{
  Open();
  // Read from a file: keeps its colour, gets an interactor all the same.
  auto read = MakeNode(MakeObject<mitk::Cuboid>({1, 1, 1}, {1, 1, 1}), "read");
  // Set before Add, so the colour seen afterwards is the file's own and not one given by the view.
  read->SetColor(1.0f, 0.0f, 0.0f);
  Add(read);
  const mitk::DataNode::Pointer rois = Category("ROIs");
  ASSERT_TRUE(rois);
  float colour[3] = {0, 0, 0};
  read->GetColor(colour);
  EXPECT_EQ(colour[0], 1.0f);
  EXPECT_EQ(colour[1], 0.0f);
  EXPECT_TRUE(dynamic_cast<Orvek::BoundingObject::InteractorEmitter*>(read->GetDataInteractor().GetPointer()));

  std::vector<std::string> names;
  for (int i = 0; i < 3; ++i)
    SetTrigger(rois, "Create", std::string("Cuboid"), std::string());
  SetTrigger(rois, "Create", std::string("Ellipsoid"), std::string());
  const mitk::DataStorage::SetOfObjects::ConstPointer created = m_Storage->GetDerivations(rois);
  for (const mitk::DataNode::Pointer& node : *created)
    names.push_back(node->GetName());
  // Derivations of the ROIs category list the read region first, then the new ones in the order
  // they were created.
  EXPECT_EQ(names, (std::vector<std::string>{"read", "Selection Cube  01", "Selection Cube  02", "Selection Cube  03",
                                             "Selection Sphere  01"}));
  mitk::DataNode* second = m_Storage->GetNamedNode("Selection Cube  02");
  second->GetColor(colour);
  // Created regions are green: red 0, green 1.
  EXPECT_EQ(colour[0], 0.0f);
  EXPECT_EQ(colour[1], 1.0f);
  bool pickable = false;
  EXPECT_TRUE(second->GetBoolProperty("pickable", pickable) && pickable);
  // No render windows: placed as if the crosshair had never been set, with the factory's size.
  EXPECT_EQ(second->GetData()->GetGeometry(0)->GetOrigin(), mitk::Point3D(0.0));
  // Compared with a unit cuboid from the factory, so the new cuboid keeps the factory's size.
  EXPECT_EQ(second->GetData()->GetGeometry(0)->GetSpacing(),
            MakeObject<mitk::Cuboid>({0, 0, 0}, {1, 1, 1})->GetGeometry(0)->GetSpacing());

  m_Storage->Remove(second);
  // After "02" is removed, the next cuboid takes the name "02" again.
  SetTrigger(rois, "Create", std::string("Cuboid"), std::string());
  EXPECT_TRUE(m_Storage->GetNamedNode("Selection Cube  02"));
  std::string create = "(absent)";
  rois->GetStringProperty("Create", create);
  // The trigger property is left empty once handled, not removed: the default "(absent)" is
  // replaced.
  EXPECT_EQ(create, "");
}

TEST_F(AnalysisView, AfterClosingNothingReachesTheViewAndASecondViewTakesOver)
{
  Open();
  auto bundle = Add(Bundle("bundle", 3, 10.0));
  auto region = Add(MakeNode(MakeObject<mitk::Cuboid>({2, 1, 0}, {1, 10, 1}), "region"));
  // Every region gets this interactor, so its signals can be sent by hand after the view is gone.
  auto* interactor = dynamic_cast<Orvek::BoundingObject::InteractorEmitter*>(region->GetDataInteractor().GetPointer());
  ASSERT_TRUE(interactor);
  auto* object = dynamic_cast<mitk::BoundingObject*>(region->GetData());
  const mitk::DataNode::Pointer tracts = Category("Tracts");
  const mitk::DataNode::Pointer rois = Category("ROIs");
  // Close leaves the storage, nodes and interactor in place.
  Close();

  // Drags, visibility changes and requests find no view behind them.
  emit interactor->HasBeenChanged(object);
  emit interactor->Unselected(object);
  for (const mitk::DataNode::Pointer& node : {bundle, region, tracts, rois})
  {
    node->SetVisibility(false);
    node->SetVisibility(true);
  }
  SetTrigger(rois, "Create", std::string("Cuboid"), std::string());
  SetTrigger(bundle, "ShuffleFibers", true, false);
  // Five nodes: the bundle, the region and the three categories. The "Create" after Close made
  // nothing.
  EXPECT_EQ(m_Storage->GetAll()->Size(), 5u);
  EXPECT_EQ(DataStorageSingleton::dataStorage, m_Storage.GetPointer());

  // A new view adopts the category nodes left behind and manages the nodes under them.
  Open();
  // Still three categories: the new view takes the old ones and creates none.
  EXPECT_EQ(Categories(), 3);
  EXPECT_EQ(Category("Tracts"), tracts.GetPointer());
  EXPECT_EQ(ParentOf(bundle), tracts.GetPointer());
  EXPECT_NE(Statistics().find("bundle\n"), std::string::npos);
  SetTrigger(rois, "Create", std::string("Cuboid"), std::string());
  EXPECT_TRUE(m_Storage->GetNamedNode("Selection Cube  01"));
  EXPECT_EQ(ParentOf(m_Storage->GetNamedNode("Selection Cube  01")), rois.GetPointer());
  // One more node, the cuboid that the second view created under "ROIs".
  EXPECT_EQ(m_Storage->GetAll()->Size(), 6u);
}

TEST_F(AnalysisView, PeaksImagesStartAsPeakLinesAndToggleToImagesAndBack)
{
  // The file services give a peaks image they read a default 2D mapper of the same class name
  // as the engine's peak-line mapper; it must still start in peak-line display.
  mitk::RuntimeModuleLoader::SetModuleNames({"TractIO"});
  mitk::RuntimeModuleLoader::LoadFileServiceModules();
  const auto readPeaks = [] {
    auto image = mitk::PeakImage::New();
    const unsigned int dims[4] = {2, 2, 2, 3};
    image->Initialize(mitk::MakePixelType<float>(), 4, dims);
    // 2 × 2 × 2 × 3 = 24 floats, each set to 1.
    std::fill_n(static_cast<float*>(image->GetData()), 24, 1.0f);
    return mitk::Image::Pointer(image.GetPointer());
  };
  struct Case
  {
    const char* what;
    std::function<mitk::Image::Pointer()> make;
  };
  const Case cases[] = {
    {"a 4-D float image", [] { return MakeImage<float>({2, 2, 2, 3}, std::vector<float>(24, 1.0f)); }},
    {"a peaks image with the file services' mapper", readPeaks},
  };
  Open();
  auto& maxima = Orvek::Fiber::MaximaData::Instance();
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    // Added invisible and in peak-line display: the expected state lists visible as false.
    auto peaks = Add(MakeNode(c.make(), "peaks"));
    const auto state = [&]() {
      bool visible = false, notAPeaks = false;
      peaks->GetBoolProperty("visible", visible);
      peaks->GetBoolProperty("NotAPeaks", notAPeaks);
      const bool image = dynamic_cast<mitk::ImageVtkMapper2D*>(peaks->GetMapper(mitk::BaseRenderer::Standard2D));
      return std::vector<bool>{visible, notAPeaks, maxima.ShowsPeakLines(peaks), image, maxima.Contains(peaks)};
    };
    // visible, "NotAPeaks", peak lines, image mapper, peaks loaded
    EXPECT_EQ(state(), (std::vector<bool>{false, false, true, false, true}));
    // Peaks get no 3D mapper in either display.
    EXPECT_EQ(peaks->GetMapper(mitk::BaseRenderer::Standard3D), nullptr);
    // Each toggle flips every entry of the state. The second toggle brings back the starting
    // state.
    SetTrigger(peaks, "TogglePeaks", true, false);
    EXPECT_EQ(state(), (std::vector<bool>{true, true, false, true, false}));
    SetTrigger(peaks, "TogglePeaks", true, false);
    EXPECT_EQ(state(), (std::vector<bool>{false, false, true, false, true}));
    // Removing the node also removes it from the maxima data.
    m_Storage->Remove(peaks);
    EXPECT_FALSE(maxima.Contains(peaks));
  }

  // An unsigned char 4-D image is not taken as peaks: it is not in the maxima data and gets no
  // "TogglePeaks" trigger.
  auto rgb = Add(MakeNode(MakeImage<unsigned char>({2, 2, 2, 3}, std::vector<unsigned char>(24, 1)), "rgb"));
  EXPECT_FALSE(maxima.Contains(rgb));
  EXPECT_EQ(rgb->GetPropertyList()->GetProperty("TogglePeaks"), nullptr);
}

TEST_F(AnalysisView, ThePluginStartsFromTheProgramsPluginFolder)
{
  ctkPluginFramework framework;
  // Installs every plugin from the program's plugin folder, and the view's plugin must be among
  // them.
  framework.installPlugins(AXONEL_PLUGIN_DIR);
  ctkPlugin* plugin = framework.getPlugin("org.orvek.axonel.view");
  ASSERT_NE(plugin, nullptr) << framework.getErrors().join("\n").toStdString();
  ASSERT_TRUE(plugin->start()) << framework.getErrors().join("\n").toStdString();
  EXPECT_EQ(plugin->getState(), ctkPlugin::ACTIVE);
  // Starting the plugin registers the view's class.
  EXPECT_TRUE(berry::ExtensionType::isRegistered("RizizOrudoverUrid"));
  // Stops the framework, so no plugin stays active for the later tests.
  framework.stop();
}

TEST_F(AnalysisView, PanelEdgeCases)
{
  // Each row acts on a fresh view with one bundle of 100 fibers of 10 to 208 mm, then checks.
  struct Case
  {
    const char* what;
    std::function<void(AnalysisView&)> act;
    std::function<void(AnalysisView&, mitk::FilteredFiberBundle*)> check;
  };
  // The fibers are 10, 12, ... 208 mm: fiber k is 10 + 2k mm.
  const Case cases[] = {
    {"50 % with \"Show all streamlines\" checked unchecks it and keeps half",
     [](AnalysisView& t) {
       t.Control<QCheckBox>("chkShowAll")->setChecked(true);
       // Index 6 of the combo box is "50"; 50 % of 100 fibers is 50.
       t.Control<QComboBox>("cboSkipPercentage")->setCurrentIndex(6);
     },
     [](AnalysisView& t, mitk::FilteredFiberBundle* bundle) {
       EXPECT_EQ(t.Control<QComboBox>("cboSkipPercentage")->currentText(), "50");
       EXPECT_FALSE(t.Control<QCheckBox>("chkShowAll")->isChecked());
       EXPECT_EQ(bundle->m_VisibleFibers.size(), 50);
     }},
    {"the default shows 100 % up to 10k",
     [](AnalysisView&) {},
     [](AnalysisView& t, mitk::FilteredFiberBundle* bundle) {
       EXPECT_EQ(t.Control<QComboBox>("cboSkipPercentage")->currentText(), "100");
       EXPECT_EQ(t.Control<QSpinBox>("spnSkipUpTo")->value(), 10);
       EXPECT_EQ(bundle->m_VisibleFibers.size(), 100);
     }},
    {"a minimum of 120 above a maximum of 100 raises the maximum",
     [](AnalysisView& t) {
       t.Control<QSpinBox>("spnMaxFiberLength")->setValue(100);
       // 120 above a maximum of 100 raises the maximum to 120, and only the 120 mm fiber lies in
       // 120 to 120.
       t.Control<QSpinBox>("spnMinFiberLength")->setValue(120);
     },
     [](AnalysisView& t, mitk::FilteredFiberBundle* bundle) {
       EXPECT_EQ(t.Control<QSpinBox>("spnMaxFiberLength")->value(), 120);
       EXPECT_EQ(t.Control<QSlider>("sldMaxFiberLength")->value(), 120);
       EXPECT_EQ(bundle->m_VisibleFibers.size(), 1); // the fiber of 120 mm
     }},
    {"a maximum of 50 below a minimum of 80 lowers the minimum",
     [](AnalysisView& t) {
       t.Control<QSpinBox>("spnMinFiberLength")->setValue(80);
       // A maximum of 50 below 80 lowers the minimum to 50.
       t.Control<QSpinBox>("spnMaxFiberLength")->setValue(50);
     },
     [](AnalysisView& t, mitk::FilteredFiberBundle* bundle) {
       EXPECT_EQ(t.Control<QSpinBox>("spnMinFiberLength")->value(), 50);
       EXPECT_EQ(t.Control<QSlider>("sldMinFiberLength")->value(), 50);
       EXPECT_EQ(bundle->m_VisibleFibers.size(), 1); // the fiber of 50 mm
     }},
    {"the slider drives its spin box and the window",
     [](AnalysisView& t) { t.Control<QSlider>("sldMinFiberLength")->setValue(200); },
     [](AnalysisView& t, mitk::FilteredFiberBundle* bundle) {
       EXPECT_EQ(t.Control<QSpinBox>("spnMinFiberLength")->value(), 200);
       EXPECT_EQ(bundle->m_VisibleFibers.size(), 5); // 200 to 208 mm
     }},
    {"no anatomy and no visible selection object: the region panel is disabled",
     [](AnalysisView&) {},
     [](AnalysisView& t, mitk::FilteredFiberBundle*) { EXPECT_FALSE(t.Control<QDoubleSpinBox>("ROIx")->isEnabled()); }},
    {"a visible selection object enables the region panel",
     [](AnalysisView& t) { t.Add(MakeNode(MakeObject<mitk::Cuboid>({1, 1, 1}, {1, 1, 1}), "region")); },
     [](AnalysisView& t, mitk::FilteredFiberBundle*) { EXPECT_TRUE(t.Control<QDoubleSpinBox>("ROIx")->isEnabled()); }},
    {"a new cuboid without anatomy measures 5 mm and sits on the crosshair",
     [](AnalysisView& t) {
       t.OpenEditor();
       mitk::Point3D crosshair;
       crosshair[0] = 20.5, crosshair[1] = 3.5, crosshair[2] = 0.5;
       // The crosshair is set on the editor, which the cuboid's creation reads.
       t.m_Editor->SetSelectedPosition(crosshair);
       SetTrigger(t.Category("ROIs"), "Create", std::string("Cuboid"), std::string());
     },
     [](AnalysisView& t, mitk::FilteredFiberBundle*) {
       mitk::DataNode* cuboid = t.m_Storage->GetNamedNode("Selection Cube  01");
       ASSERT_TRUE(cuboid);
       // A spacing of 2.5 gives 5 mm, as the case name says: the cuboid extends 2.5 mm each way
       // from its centre.
       EXPECT_EQ(cuboid->GetData()->GetGeometry(0)->GetSpacing(), mitk::Vector3D(2.5));
       mitk::Point3D crosshair; // where the act put it
       crosshair[0] = 20.5, crosshair[1] = 3.5, crosshair[2] = 0.5;
       EXPECT_EQ(cuboid->GetData()->GetGeometry(0)->GetOrigin(), crosshair);
     }},
    {"a new cuboid is five anatomy voxels wide",
     [](AnalysisView& t) {
       t.OpenEditor();
       // Voxels of 2 mm: five of them make 10 mm, so the spacing is 5.
       t.Add(MakeNode(MakeImage<unsigned char>({4, 4, 4}, std::vector<unsigned char>(64, 1), mitk::Vector3D(2.0)),
                      "anatomy"));
       SetTrigger(t.Category("ROIs"), "Create", std::string("Cuboid"), std::string());
     },
     [](AnalysisView& t, mitk::FilteredFiberBundle*) {
       EXPECT_EQ(t.Control<QComboBox>("cboAnatImage")->currentText(), "anatomy");
       mitk::DataNode* cuboid = t.m_Storage->GetNamedNode("Selection Cube  01");
       ASSERT_TRUE(cuboid);
       EXPECT_EQ(cuboid->GetData()->GetGeometry(0)->GetSpacing(), mitk::Vector3D(5.0));
     }},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    // Each row gets its own storage and view, so the rows do not act on one another.
    Restart();
    auto bundle = Add(Bundle("bundle", 100, 10.0, 2.0));
    c.act(*this);
    // One pass of the event loop, so the length window filters before the check.
    QApplication::processEvents();
    c.check(*this, BundleOf(bundle));
  }
}

TEST_F(AnalysisView, StatisticsExportWritesTheChosenFileOrSaysWhichAndWhyNot)
{
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  struct Case
  {
    const char* what;
    QString path;
    bool folderGoneBeforeTheWrite;
    bool written;
    QStringList inMessage; // empty: no message
  };
  const QString folder = dir.filePath("folder");
  // In the second row the folder is removed after the dialog is answered and before the file is
  // written. The message must name the path and the system's reason.
  const Case cases[] = {
    {"a writable path", dir.filePath("stats.csv"), false, true, {}},
    {"a folder removed after the choice", folder + "/stats.csv", true, false,
     {folder + "/stats.csv", "No such file or directory"}},
  };
  Open();
  // Nothing loaded: no dialog.
  {
    // An empty script: with nothing loaded the export must open no dialog at all.
    QmitkTesting::ModalScript none({});
    m_View->ExportFibersStatsToCSV();
  }
  Add(Bundle("bundle", 3, 10.0));
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(QDir().mkpath(folder));
    QString message;
    std::vector<QmitkTesting::ModalScript::Step> steps = {[&c, &folder](QWidget* window) {
      QmitkTesting::AnswerFileDialog(nullptr, c.path)(window);
      if (c.folderGoneBeforeTheWrite)
        QDir(folder).removeRecursively();
    }};
    if (!c.inMessage.isEmpty())
      steps.push_back(QmitkTesting::AnswerMessageBox("", &message));
    {
      QmitkTesting::ModalScript script(steps);
      m_View->ExportFibersStatsToCSV();
    }
    QFile written(c.path);
    EXPECT_EQ(written.exists(), c.written);
    // Each bundle gives a row, so the bundle's name must be in the file.
    if (c.written && written.open(QIODevice::ReadOnly))
    {
      EXPECT_TRUE(QString::fromUtf8(written.readAll()).contains("bundle")) << "a row per bundle";
    }
    for (const QString& part : c.inMessage)
      EXPECT_TRUE(message.contains(part)) << message.toStdString();
  }
}

TEST_F(AnalysisView, PeakLinesHideWhenTheViewsAreFittedToSomethingElseThanTheAnatomy)
{
  OpenEditor();
  Open();
  auto anatomy = Add(MakeNode(MakeImage<unsigned char>({4, 4, 4}, std::vector<unsigned char>(64, 1)), "anatomy"));
  auto peaks = Add(MakeNode(MakeImage<float>({4, 4, 4, 3}, std::vector<float>(192, 1.0f)), "peaks"));
  auto region = Add(MakeNode(MakeObject<mitk::Cuboid>({20, 20, 20}, {1, 1, 1}), "region"));
  const auto fitTo = [](mitk::DataNode* node) {
    // Fits every render window to the node's geometry, as the views do when fitted to that node.
    mitk::RenderingManager::GetInstance()->InitializeViews(node->GetData()->GetTimeGeometry());
  };
  peaks->SetVisibility(true);
  fitTo(anatomy);
  // Fitted to the anatomy, the peaks stay visible.
  EXPECT_TRUE(peaks->IsVisible(nullptr));
  fitTo(region);
  // Fitted to a region far away, at 20 mm, the peaks are hidden.
  EXPECT_FALSE(peaks->IsVisible(nullptr));
}

TEST_F(AnalysisView, LengthTicksOfOnePassFilterOnceWithTheLastValues)
{
  Open();
  auto bundle = Add(Bundle("bundle", 100, 10.0, 2.0)); // 10 to 208 mm
  QApplication::processEvents();
  int filterings = 0;
  // Each filtering rewrites the statistics, so textChanged counts filterings.
  QObject::connect(Control<QPlainTextEdit>("txtFibersStats"), &QPlainTextEdit::textChanged, [&] { ++filterings; });
  for (int minimum : {30, 60, 90})
    Control<QSlider>("sldMinFiberLength")->setValue(minimum);
  Control<QSpinBox>("spnMaxFiberLength")->setValue(100);
  // After these changes the window is 120 to 120.
  Control<QSpinBox>("spnMinFiberLength")->setValue(120); // raises the maximum to 120 as well
  // Five changes and no filtering yet: none happens before the event loop runs.
  EXPECT_EQ(filterings, 0);
  QApplication::processEvents();
  // One pass filters once, with the last values.
  EXPECT_EQ(filterings, 1);
  EXPECT_EQ(BundleOf(bundle)->m_VisibleFibers.size(), 1); // the fiber of 120 mm
}

namespace
{
  // Clicks into the spin box's text, selects it all and types the text, as a user does: the
  // keys go where the window system sends them, to the field that has the focus.
  void TypeInto(QSpinBox* box, const QString& text)
  {
    // The click gives the spin box the focus. The keys then go to QApplication::focusWidget(),
    // wherever the focus really is.
    QTest::mouseClick(box->findChild<QLineEdit*>(), Qt::LeftButton);
    ASSERT_TRUE(box->hasFocus()) << box->objectName().toStdString();
    // Ctrl+A selects the old value, so the typed text replaces it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), text);
  }

  // Drags the slider's handle by that many pixels along it with the left button and runs
  // `whileHeld` before letting it go.
  void DragHandle(QSlider* slider, int pixels, const std::function<void()>& whileHeld)
  {
    QStyleOptionSlider option;
    // The option is filled from the slider's own values, so the style gives the handle's rectangle
    // where it is drawn now.
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    option.singleStep = slider->singleStep();
    option.pageStep = slider->pageStep();
    const QPoint from =
      slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider).center();
    // Events go straight to the slider, with global positions mapped from its local ones.
    const auto send = [slider](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
      QMouseEvent event(type, at, slider->mapToGlobal(at), button, buttons, Qt::NoModifier);
      QApplication::sendEvent(slider, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    const QPoint to = from + QPoint(pixels, 0);
    for (int step = 1; step <= 4; ++step)
      send(QEvent::MouseMove, from + QPoint(pixels * step / 4, 0), Qt::NoButton, Qt::LeftButton);
    // Runs while the button is still down, so the test sees what the slider does during a drag.
    whileHeld();
    send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
  }
}

// A length typed into "Min. length" or "Max. length" applies once it is complete (Return, or
// the focus leaving the field), never digit by digit, so a partial maximum never drags the
// minimum down; steps by the arrow keys and slider drags apply at once; min <= max holds.
TEST_F(AnalysisView, TypedLengthsApplyWhenCompleteAndStepsAndSlidersAtOnce)
{
  Open();
  auto bundle = Add(Bundle("bundle", 100, 10.0, 2.0)); // 10 to 208 mm
  // Shown and activated, so that clicks and keys reach the controls and the focus moves as for a
  // user.
  m_Parent->resize(400, 700);
  m_Parent->show();
  m_Parent->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(m_Parent.get()));
  auto* minimum = Control<QSpinBox>("spnMinFiberLength");
  auto* maximum = Control<QSpinBox>("spnMaxFiberLength");
  auto* minimumSlider = Control<QSlider>("sldMinFiberLength");
  auto* maximumSlider = Control<QSlider>("sldMaxFiberLength");
  // 209: the longest fiber, 208 mm, + 1.
  const int top = maximum->maximum();
  const auto visible = [&] {
    QApplication::processEvents(); // the length window filters once per pass of the event loop
    return BundleOf(bundle)->m_VisibleFibers.size();
  };
  ASSERT_EQ(visible(), 100);

  TypeInto(minimum, "91");
  EXPECT_EQ(visible(), 100) << "nothing applies while typing";
  // The slider has not moved, so typing "91" has not applied.
  EXPECT_EQ(minimumSlider->value(), 0);
  TypeInto(maximum, "120"); // the click into the other field completes the minimum
  EXPECT_EQ(minimum->value(), 91);
  EXPECT_EQ(minimumSlider->value(), 91);
  EXPECT_EQ(maximum->value(), top) << "1 and 12 were never applied";
  // A minimum of 91 keeps 92, 94, ... 208 mm: (208 - 92) / 2 + 1 = 59 fibers.
  EXPECT_EQ(visible(), 59); // 92 to 208 mm
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_EQ(maximum->value(), 120);
  EXPECT_EQ(maximumSlider->value(), 120);
  EXPECT_EQ(minimum->value(), 91);
  // 92 to 120 mm: (120 - 92) / 2 + 1 = 15 fibers.
  EXPECT_EQ(visible(), 15); // 92 to 120 mm

  // A step of the arrow keys applies at once (steps of 209 / 40 mm, truncated).
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
  // 209 / 40 = 5 after truncation, so Up moves 120 to 125.
  EXPECT_EQ(maximum->value(), 125);
  EXPECT_EQ(visible(), 17); // 92 to 124 mm

  // Complete values still keep min <= max, both ways.
  TypeInto(maximum, "50");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_EQ(maximum->value(), 50);
  // A complete maximum of 50 below the minimum of 91 pulls the minimum down to 50.
  EXPECT_EQ(minimum->value(), 50);
  EXPECT_EQ(minimumSlider->value(), 50);
  EXPECT_EQ(visible(), 1); // the fiber of 50 mm
  TypeInto(minimum, "150");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); // the focus leaves the field
  EXPECT_FALSE(minimum->hasFocus());
  EXPECT_EQ(minimum->value(), 150);
  // A minimum of 150 above the maximum of 50 pushes the maximum up to 150.
  EXPECT_EQ(maximum->value(), 150);
  EXPECT_EQ(visible(), 1); // the fiber of 150 mm

  // Dragging a slider moves its spin box and filters while the handle is held.
  TypeInto(minimum, "0");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  // 60 pixels to the right moves the maximum above 150. The minimum is back at 0 first, so the
  // drag changes no other control.
  DragHandle(maximumSlider, 60, [&] {
    EXPECT_GT(maximumSlider->value(), 150);
    EXPECT_EQ(maximum->value(), maximumSlider->value());
    EXPECT_EQ(visible(), std::min(100, (maximum->value() - 10) / 2 + 1)); // 10 mm up to the maximum
  });
}
