/*
 * Drives RegionOfInterestWidget without a user through a gtest fixture. Each test gets a fresh
 * DataStorage with a hidden "ROIs" parent node holding a DataNodeGroup, a 20×40×60 anatomy image,
 * and a widget whose signals are recorded by name. ModalHandler polls on a QTimer for modal
 * dialogs, logs what each one showed and closes it, so slots that open dialogs return. Import and
 * export go through a test reader and writer, registered once as file services, which store an
 * object's class name, origin and spacing as one text line.
 */
#include "OrvekDataNodeGroup.h"
#include "OrvekRegionOfInterestWidget.h"

#include <OrvekBoundingObjectFactory.h>
#include <OrvekInteractorEmitter.h>
#include <QmitkTestingFileDialog.h>

#include <mitkAbstractFileReader.h>
#include <mitkAbstractFileWriter.h>
#include <mitkBaseRenderer.h>
#include <mitkCone.h>
#include <mitkCuboid.h>
#include <mitkCustomMimeType.h>
#include <mitkDataStorage.h>
#include <mitkEllipsoid.h>
#include <mitkException.h>
#include <mitkImage.h>
#include <mitkMouseMoveEvent.h>
#include <mitkMousePressEvent.h>
#include <mitkMouseReleaseEvent.h>
#include <mitkPixelType.h>
#include <mitkProperties.h>
#include <mitkRenderingManager.h>
#include <mitkRuntimeModuleLoader.h>
#include <mitkTestingGeometry.h>

#include <usGetModuleContext.h>
#include <usModuleInitialization.h>

#include <QApplication>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

// Declares the test executable as a module, so the reader and writer below can register services
// from its module context.
US_INITIALIZE_MODULE(OrvekWidgetsGuiTests)

using Orvek::Widgets::RegionOfInterestWidget;

namespace
{
  using mitk::test::P;

  // A plain text stand-in for the selection-object file: kind, origin, spacing.
  mitk::CustomMimeType BdoMimeType()
  {
    // The reader and writer share this MIME type, so a file written by one is found by the other
    // through the .bdo extension.
    mitk::CustomMimeType type("application/vnd.axonel.test.bdo");
    type.SetCategory("Test");
    type.SetComment("Test selection objects");
    type.AddExtension("bdo");
    return type;
  }

  class TestBdoReader : public mitk::AbstractFileReader
  {
  public:
    TestBdoReader() : AbstractFileReader(BdoMimeType(), "Test selection-object reader") {}

  protected:
    TestBdoReader(const TestBdoReader&) = default;
    // Parses one whitespace-separated record, class name then origin x y z then spacing x y z,
    // e.g. "Cuboid 1 2 3 0.5 0.5 0.5". A short record throws, and an unknown class name gives an
    // empty result; the import tests expect both to end in the same error box.
    std::vector<itk::SmartPointer<mitk::BaseData>> DoRead() override
    {
      std::ifstream in(GetInputLocation());
      std::string type;
      mitk::Point3D origin;
      mitk::Vector3D spacing;
      if (!(in >> type >> origin[0] >> origin[1] >> origin[2] >> spacing[0] >> spacing[1] >> spacing[2]))
        mitkThrow() << "Could not open file " << GetInputLocation() << " for reading.";
      auto object = Orvek::BoundingObject::BoundingObjectFactory::get().createBoundingObject(type);
      if (!object)
        return {};
      // The factory's default geometry is overwritten with the values read, so the origin survives
      // the export/import round trip.
      object->GetGeometry(0)->SetSpacing(spacing);
      object->GetGeometry(0)->SetOrigin(origin);
      return {object.GetPointer()};
    }
    TestBdoReader* Clone() const override { return new TestBdoReader(*this); }
  };

  class TestBdoWriter : public mitk::AbstractFileWriter
  {
  public:
    TestBdoWriter() : AbstractFileWriter("BoundingObject", BdoMimeType(), "Test selection-object writer") {}
    // Writes the record DoRead parses. GetNameOfClass supplies the kind, e.g. "Cuboid", so the
    // factory can rebuild the same type. Only the geometry of time step 0 is saved.
    void Write() override
    {
      const mitk::BaseGeometry* g = GetInput()->GetGeometry(0);
      std::ofstream out(GetOutputLocation());
      out << GetInput()->GetNameOfClass() << ' ' << g->GetOrigin()[0] << ' ' << g->GetOrigin()[1] << ' '
          << g->GetOrigin()[2] << ' ' << g->GetSpacing()[0] << ' ' << g->GetSpacing()[1] << ' '
          << g->GetSpacing()[2] << '\n';
    }

  protected:
    TestBdoWriter(const TestBdoWriter&) = default;
    TestBdoWriter* Clone() const override { return new TestBdoWriter(*this); }
  };

  // Service registration lasts for the whole process, so the static flag limits registration to
  // the first fixture SetUp. The reader and writer are static, so they outlive every test.
  void RegisterBdoFileServices()
  {
    static bool registered = false;
    if (registered)
      return;
    registered = true;
    mitk::RuntimeModuleLoader::SetModuleNames({});
    static TestBdoReader reader;
    static TestBdoWriter writer;
    reader.RegisterService();
    writer.RegisterService();
  }

  // Closes every modal dialog the code under test opens, recording what it showed.
  class ModalHandler
  {
  public:
    // The action decides how to close the dialog (it must close it).
    explicit ModalHandler(std::function<void(QWidget*)> action = {}) : m_Action(std::move(action))
    {
      // Polling every 5 ms catches a dialog after its exec() has started a nested event loop,
      // which still delivers this timer's events.
      QObject::connect(&m_Timer, &QTimer::timeout, [this] { Check(); });
      m_Timer.start(5);
    }

    std::vector<std::string> shown;

  private:
    void Check()
    {
      QWidget* modal = QApplication::activeModalWidget();
      // Ticks without a visible modal dialog do nothing, so one handler can cover several dialogs
      // or none.
      if (!modal || !modal->isVisible())
        return;
      // Entries are prefixed strings, "box:title|text", "items:a,b", "files:dir" or "other", and
      // tests compare them exactly.
      if (auto* box = qobject_cast<QMessageBox*>(modal))
        shown.push_back("box:" + box->windowTitle().toStdString() + "|" + box->text().toStdString());
      else if (auto* input = qobject_cast<QInputDialog*>(modal))
        shown.push_back("items:" + input->comboBoxItems().join(",").toStdString());
      else if (auto* files = qobject_cast<QFileDialog*>(modal))
        shown.push_back("files:" + files->directory().absolutePath().toStdString());
      else
        shown.push_back("other");
      if (m_Action)
        m_Action(modal);
      // Whatever the action did, a QDialog that is still visible is rejected, so a handler without
      // an action cancels each dialog it sees.
      if (modal->isVisible())
        if (auto* dialog = qobject_cast<QDialog*>(modal))
          dialog->reject();
    }

    std::function<void(QWidget*)> m_Action;
    QTimer m_Timer;
  };

  // Accepting a QMessageBox dismisses it; accepting a QInputDialog confirms the item it currently
  // shows.
  void Accept(QWidget* w)
  {
    if (auto* dialog = qobject_cast<QDialog*>(w))
      dialog->accept();
  }

  // Selects the file in a file dialog and accepts; rejects other dialogs.
  std::function<void(QWidget*)> ChooseFile(const QString& path)
  {
    // path is captured by value because the lambda outlives this call. A QMessageBox that follows
    // the file dialog is accepted, as the import-error tests need; other dialogs fall to the
    // handler's reject.
    return [path](QWidget* w) {
      if (auto* files = qobject_cast<QFileDialog*>(w))
      {
        QmitkTesting::ChooseInFileDialog(files, path);
      }
      else if (auto* box = qobject_cast<QMessageBox*>(w))
        box->accept();
    };
  }

  // A missing file reads as an empty string, so the prefix check later fails instead of crashing.
  std::string ReadText(const QString& path)
  {
    std::ifstream in(path.toStdString());
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  class RoiWidget : public ::testing::Test
  {
  protected:
    // Order matters: the services are registered first, the remembered folder is cleared, the
    // storage and nodes are built, and then the widget is created and its signals are recorded.
    void SetUp() override
    {
      RegisterBdoFileServices();
      // Clears the QSettings key the widget stores its last folder under, so a folder from an
      // earlier run cannot change the import-folder expectation.
      QSettings().remove(RegionOfInterestWidget::DEFAULT_DIR);
      storage = mitk::DataStorage::New();
      parent = mitk::DataNode::New();
      parent->SetName("ROIs");
      parent->SetData(Orvek::Common::DataNodeGroup::New());
      // The parent starts hidden; a successful creation makes it visible, which
      // CreateButtonOffersKindsAndFitsToAnatomy checks.
      parent->SetVisibility(false);
      storage->Add(parent);

      // A 20 x 40 x 60 mm anatomy of 1 mm voxels.
      anatomy = mitk::DataNode::New();
      auto image = mitk::Image::New();
      const unsigned int dims[3] = {20, 40, 60};
      // Pixel values are never read; the image is used only for its geometry, which fitted objects
      // must match.
      image->Initialize(mitk::MakePixelType<unsigned char>(), 3, dims);
      anatomy->SetData(image);
      anatomy->SetName("anatomy");
      storage->Add(anatomy);

      widget = std::make_unique<RegionOfInterestWidget>();
      widget->SetDataStorage(storage);
      // Recording starts in SetUp, so emitted covers every signal from the start of each test.
      Record();
    }

    // Tests that need creation to work call this; the others leave the parent or anatomy unset on
    // purpose.
    void Connect()
    {
      widget->SetParentNode(parent);
      widget->SetAnat(anatomy);
    }

    void Record()
    {
      // Each recorded signal carries a BoundingObject pointer that is ignored; only the signal's
      // name and order go into emitted.
      auto log = [this](const char* name) { return [this, name](mitk::BoundingObject*) { emitted.push_back(name); }; };
      QObject::connect(widget.get(), &RegionOfInterestWidget::PreROICreated, log("PreROICreated"));
      QObject::connect(widget.get(), &RegionOfInterestWidget::ROICreated, log("ROICreated"));
      QObject::connect(widget.get(), &RegionOfInterestWidget::ROIHasBeenMoved, log("ROIHasBeenMoved"));
      QObject::connect(widget.get(), &RegionOfInterestWidget::ROIHasBeenResized, log("ROIHasBeenResized"));
    }

    // findChild returns null for an unknown object name; only FormLayout asserts on the result
    // before using it.
    QDoubleSpinBox* Box(const char* name) { return widget->findChild<QDoubleSpinBox*>(name); }
    QPushButton* Button(const char* name) { return widget->findChild<QPushButton*>(name); }

    // The parent's derivations in storage; the import test reads children[1] as the node added
    // second.
    std::vector<mitk::DataNode*> Children() const
    {
      std::vector<mitk::DataNode*> result;
      auto derivations = storage->GetDerivations(parent);
      for (const auto& node : *derivations)
        result.push_back(node);
      return result;
    }

    // The order is x, y, z, width, height, depth, the layout every Shown() expectation uses.
    std::vector<double> Shown()
    {
      std::vector<double> values;
      for (const char* name : {"ROIx", "ROIy", "ROIz", "ROIWidth", "ROIHeight", "ROIDepth"})
        values.push_back(Box(name)->value());
      return values;
    }

    // Names the node through CreateBO's callback and then finds it by that name; returns null when
    // no node got the name or its data is not a BoundingObject.
    mitk::BoundingObject* CreateCuboid(const char* name = "cuboid")
    {
      widget->CreateBO("Cuboid", [name](mitk::DataNode* node) { node->SetName(name); });
      auto* node = storage->GetNamedNode(name);
      return node ? dynamic_cast<mitk::BoundingObject*>(node->GetData()) : nullptr;
    }

    // Each test gets its own temporary directory, which is removed when the fixture is destroyed.
    QTemporaryDir dir;
    mitk::DataStorage::Pointer storage;
    mitk::DataNode::Pointer parent;
    mitk::DataNode::Pointer anatomy;
    // Declared after the storage and nodes, so the widget is destroyed before them.
    std::unique_ptr<RegionOfInterestWidget> widget;
    std::vector<std::string> emitted;
  };
}

TEST_F(RoiWidget, FormLayout)
{
  // The spin boxes show four decimals without arrows; sizes have a 0.001 floor, so a zero or
  // negative size cannot be displayed.
  EXPECT_EQ(widget->windowTitle(), "Form");
  EXPECT_EQ(Button("createROIButton")->text(), "Create new");
  EXPECT_EQ(Button("importROIButton")->text(), "Import");
  EXPECT_EQ(Button("exportROIButton")->text(), "Export");
  struct Range
  {
    const char* name;
    double min, max;
    const char* suffix;
  };
  for (const Range& r : {Range{"ROIx", -1000, 1000, ""}, Range{"ROIy", -1000, 1000, ""},
                         Range{"ROIz", -1000, 1000, ""}, Range{"ROIWidth", 0.001, 1000, "mm"},
                         Range{"ROIHeight", 0.001, 1000, "mm"}, Range{"ROIDepth", 0.001, 1000, "mm"}})
  {
    QDoubleSpinBox* box = Box(r.name);
    ASSERT_NE(box, nullptr) << r.name;
    EXPECT_DOUBLE_EQ(box->minimum(), r.min);
    EXPECT_DOUBLE_EQ(box->maximum(), r.max);
    EXPECT_EQ(box->suffix(), r.suffix);
    EXPECT_EQ(box->decimals(), 4);
    EXPECT_EQ(box->buttonSymbols(), QAbstractSpinBox::NoButtons);
  }
  // DEFAULT_DIR is the QSettings key under which the last import folder is remembered.
  EXPECT_EQ(RegionOfInterestWidget::DEFAULT_DIR, "Orvek.RegionOfInterest.DefaultDir");
}

TEST_F(RoiWidget, CreateButtonNeedsParentAndAnatomy)
{
  {
    ModalHandler handler(Accept);
    // With neither parent nor anatomy set, the first check fails.
    widget->on_createROIButton_clicked();
    EXPECT_EQ(handler.shown, std::vector<std::string>{"box:Creation error|Load and select a node first"});
  }
  widget->SetParentNode(parent);
  {
    ModalHandler handler(Accept);
    widget->on_createROIButton_clicked();
    // With a parent but no anatomy the message names m_BaseData, so the anatomy is checked after
    // the parent.
    EXPECT_EQ(handler.shown, std::vector<std::string>{"box:Creation error|You forgot to set m_BaseData"});
  }
  // A parent without data counts as none.
  auto empty = mitk::DataNode::New();
  widget->SetParentNode(empty);
  widget->SetAnat(anatomy);
  {
    ModalHandler handler(Accept);
    widget->on_createROIButton_clicked();
    EXPECT_EQ(handler.shown, std::vector<std::string>{"box:Creation error|Load and select a node first"});
  }
  // None of the failed attempts adds a node or emits a signal.
  EXPECT_TRUE(Children().empty());
  EXPECT_TRUE(emitted.empty());
}

TEST_F(RoiWidget, CreateButtonOffersKindsAndFitsToAnatomy)
{
  Connect();
  // Excluded kinds are removed from the list offered in the dialog; the remaining two appear in
  // the order checked below.
  widget->m_ExcludedTypes = {"Cone", "Cylinder"};
  {
    ModalHandler handler([](QWidget* w) {
      auto* input = qobject_cast<QInputDialog*>(w);
      // setTextValue selects the item by its text before the dialog is accepted.
      input->setTextValue("Ellipsoid");
      input->accept();
    });
    widget->on_createROIButton_clicked();
    EXPECT_EQ(handler.shown, std::vector<std::string>{"items:Cuboid,Ellipsoid"});
  }

  const auto children = Children();
  ASSERT_EQ(children.size(), 1u);
  auto* ellipsoid = dynamic_cast<mitk::Ellipsoid*>(children[0]->GetData());
  ASSERT_NE(ellipsoid, nullptr);
  EXPECT_TRUE(children[0]->GetDataInteractor().IsNotNull());
  // PreROICreated is emitted before ROICreated.
  EXPECT_EQ(emitted, (std::vector<std::string>{"PreROICreated", "ROICreated"}));
  // Fitted to the anatomy: centred on it, covering its extent.
  const mitk::Point3D center = ellipsoid->GetGeometry(0)->GetCenter();
  const mitk::Point3D anatomyCenter = anatomy->GetData()->GetGeometry(0)->GetCenter();
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(center[i], anatomyCenter[i], 1e-9);
  const std::vector<double> shown = Shown();
  // The fitted sizes equal the anatomy's extent: 20 voxels × 1 mm gives 20, and likewise 40 and
  // 60.
  EXPECT_NEAR(shown[3], 20, 1e-4);
  EXPECT_NEAR(shown[4], 40, 1e-4);
  EXPECT_NEAR(shown[5], 60, 1e-4);
  EXPECT_TRUE(Box("ROIx")->isEnabled());
  EXPECT_TRUE(Button("exportROIButton")->isEnabled());
  EXPECT_TRUE(parent->IsVisible(nullptr));
  // After creation the parent is shown and carries no DisableCallback property.
  EXPECT_EQ(parent->GetProperty("DisableCallback"), nullptr);

  // Cancelling the dialog adds nothing.
  ModalHandler cancel;
  widget->on_createROIButton_clicked();
  EXPECT_EQ(Children().size(), 1u);
}

TEST_F(RoiWidget, CreateByNameNamesAndAddsUnderParent)
{
  Connect();
  std::vector<RegionOfInterestWidget::UI_STATE> states;
  // RequestUIUpdate is recorded to check that one creation requests exactly one UI_EDIT.
  QObject::connect(widget.get(), &RegionOfInterestWidget::RequestUIUpdate,
                   [&](RegionOfInterestWidget::UI_STATE s) { states.push_back(s); });
  mitk::BoundingObject* object = CreateCuboid("ROI 01");
  ASSERT_NE(object, nullptr);
  EXPECT_STREQ(object->GetNameOfClass(), "Cuboid");
  const auto children = Children();
  ASSERT_EQ(children.size(), 1u);
  EXPECT_EQ(children[0]->GetName(), "ROI 01");
  EXPECT_EQ(states, std::vector<RegionOfInterestWidget::UI_STATE>{RegionOfInterestWidget::UI_EDIT});
  EXPECT_EQ(emitted, (std::vector<std::string>{"PreROICreated", "ROICreated"}));
  // The kind's default geometry, shown as current.
  const mitk::Point3D origin = object->GetGeometry(0)->GetOrigin();
  EXPECT_DOUBLE_EQ(Box("ROIx")->value(), origin[0]);
  // The width shown is twice the x spacing, because spacing holds the half-size: a spacing of 1
  // shows a width of 2.
  EXPECT_DOUBLE_EQ(Box("ROIWidth")->value(), 2 * object->GetGeometry(0)->GetSpacing()[0]);

  // Unknown kinds do nothing.
  widget->CreateBO("Pyramid", [](mitk::DataNode*) { ADD_FAILURE() << "named"; });
  EXPECT_EQ(Children().size(), 1u);
}

TEST_F(RoiWidget, CreateByNameWithoutParentAddsAndAnnouncesNothing)
{
  bool named = false;
  // Without a parent or anatomy, CreateBO still builds the node and calls the namer, but the
  // storage keeps only its two nodes and no signal is emitted.
  widget->CreateBO("Cone", [&](mitk::DataNode*) { named = true; });
  EXPECT_TRUE(named);
  EXPECT_EQ(storage->GetAll()->Size(), 2u);
  EXPECT_TRUE(emitted.empty());
  // Nothing became current: editing the boxes moves nothing.
  Box("ROIx")->setValue(12);
  EXPECT_TRUE(emitted.empty());
}

TEST_F(RoiWidget, EditingTheBoxesMovesAndResizesTheCurrentObject)
{
  Connect();
  mitk::BoundingObject* object = CreateCuboid();
  ASSERT_NE(object, nullptr);
  emitted.clear();

  // Width 5 sets the x spacing to its half, 2.5, and emits one resize.
  Box("ROIWidth")->setValue(5);
  EXPECT_DOUBLE_EQ(object->GetGeometry(0)->GetSpacing()[0], 2.5);
  EXPECT_EQ(emitted, std::vector<std::string>{"ROIHasBeenResized"});

  // The position boxes set the origin directly, here z = -3, and emit one move.
  Box("ROIz")->setValue(-3);
  EXPECT_DOUBLE_EQ(object->GetGeometry(0)->GetOrigin()[2], -3);
  EXPECT_EQ(emitted, (std::vector<std::string>{"ROIHasBeenResized", "ROIHasBeenMoved"}));

  // Direct calls with bad input change nothing.
  widget->moveROI(3, 7);
  widget->resizeROI(1, 0);
  widget->resizeROI(1, -2);
  EXPECT_EQ(emitted.size(), 2u);
}

TEST_F(RoiWidget, ShowingAnObjectEmitsNoEditAndClamps)
{
  Connect();
  auto wide = mitk::Cuboid::New();
  mitk::Vector3D spacing;
  spacing[0] = 1250; // 2500 mm wide
  spacing[1] = 2;
  spacing[2] = 3;
  wide->GetGeometry(0)->SetSpacing(spacing);
  wide->GetGeometry(0)->SetOrigin(P(4, 5, -6));
  // UpdateROIInformation only displays: x spacing 1250 gives width 2500, clamped to the box
  // maximum of 1000, while y spacing 2 and z spacing 3 show as 4 and 6.
  widget->UpdateROIInformation(wide);
  EXPECT_TRUE(emitted.empty());
  EXPECT_EQ(Shown(), (std::vector<double>{4, 5, -6, 1000, 4, 6}));

  // Null shows zeros for the positions and the 0.001 floor for the sizes, still without emitting.
  widget->UpdateROIInformation(nullptr);
  EXPECT_EQ(Shown(), (std::vector<double>{0, 0, 0, 0.001, 0.001, 0.001}));
  EXPECT_TRUE(emitted.empty());
}

TEST_F(RoiWidget, NullInformationKeepsTheCurrentObject)
{
  Connect();
  mitk::BoundingObject* object = CreateCuboid();
  // Showing nothing does not drop the current object, so a later y edit still moves it and emits.
  widget->UpdateROIInformation(nullptr);
  emitted.clear();
  Box("ROIy")->setValue(9);
  EXPECT_DOUBLE_EQ(object->GetGeometry(0)->GetOrigin()[1], 9);
  EXPECT_EQ(emitted, std::vector<std::string>{"ROIHasBeenMoved"});
}

TEST_F(RoiWidget, UiStatesEnableControls)
{
  struct Case
  {
    int state;
    bool create, edit;
  };
  // States 0, 1 and 2 enable progressively more controls; 7, outside the enum, disables everything
  // as 0 does.
  for (const Case& c : {Case{0, false, false}, Case{1, true, false}, Case{2, true, true}, Case{7, false, false}})
  {
    widget->UpdateUI(static_cast<RegionOfInterestWidget::UI_STATE>(c.state));
    EXPECT_EQ(Button("createROIButton")->isEnabled(), c.create) << c.state;
    EXPECT_EQ(Button("importROIButton")->isEnabled(), c.create) << c.state;
    EXPECT_EQ(Button("exportROIButton")->isEnabled(), c.edit) << c.state;
    for (const char* name : {"ROIx", "ROIy", "ROIz", "ROIWidth", "ROIHeight", "ROIDepth"})
      EXPECT_EQ(Box(name)->isEnabled(), c.edit) << c.state << " " << name;
  }
  // Hiding and showing change only visibility, separately from the enabled state.
  widget->HideActionButtons();
  EXPECT_TRUE(Button("createROIButton")->isHidden());
  EXPECT_TRUE(Button("exportROIButton")->isHidden());
  widget->ShowActionButtons();
  EXPECT_FALSE(Button("importROIButton")->isHidden());
}

TEST_F(RoiWidget, ExportAndImportThroughTheFileServices)
{
  Connect();
  // Export without a current object does nothing.
  {
    ModalHandler handler;
    widget->on_exportROIButton_clicked();
    EXPECT_TRUE(handler.shown.empty());
  }

  mitk::BoundingObject* object = CreateCuboid("box");
  object->GetGeometry(0)->SetOrigin(P(1, 2, 3));
  const QString file = dir.filePath("box.bdo");
  {
    // ChooseFile enters file in the save dialog and accepts it; the writer service then writes the
    // one-line record.
    ModalHandler handler(ChooseFile(file));
    widget->on_exportROIButton_clicked();
    ASSERT_EQ(handler.shown.size(), 1u);
    EXPECT_EQ(handler.shown[0].rfind("files:", 0), 0u);
  }
  // The record starts with the class name the writer took from GetNameOfClass.
  ASSERT_EQ(ReadText(file).substr(0, 6), "Cuboid");

  emitted.clear();
  {
    ModalHandler handler(ChooseFile(file));
    widget->on_importROIButton_clicked();
    ASSERT_EQ(handler.shown.size(), 1u);
  }
  const auto children = Children();
  ASSERT_EQ(children.size(), 2u);
  auto* imported = dynamic_cast<mitk::Cuboid*>(children[1]->GetData());
  ASSERT_NE(imported, nullptr);
  EXPECT_NE(imported, object);
  EXPECT_EQ(imported->GetGeometry(0)->GetOrigin(), P(1, 2, 3)); // the geometry read from the file
  // An imported node gets this fixed name, not the file's name.
  EXPECT_EQ(children[1]->GetName(), "Orvek.BoundingObject.BoundingObject");
  EXPECT_EQ(emitted, (std::vector<std::string>{"PreROICreated", "ROICreated"}));
  // A successful import stores the chosen file's folder under DEFAULT_DIR.
  EXPECT_EQ(QSettings().value(RegionOfInterestWidget::DEFAULT_DIR).toString(), dir.path());

  // The next Open dialog starts in the remembered folder.
  ModalHandler handler;
  // Without an action the Open dialog is rejected, so nothing is imported, but its starting
  // directory has already been logged.
  widget->on_importROIButton_clicked();
  ASSERT_EQ(handler.shown.size(), 1u);
  EXPECT_EQ(handler.shown[0], "files:" + dir.path().toStdString());
  EXPECT_EQ(Children().size(), 2u);
}

TEST_F(RoiWidget, ImportOfOtherFilesWarnsAndAddsNothing)
{
  Connect();
  struct Case
  {
    const char* name;
    const char* content;
  };
  // Each file fails differently: a file without the .bdo extension, an unknown kind, and a
  // truncated record. Each ends in the same error box after the file dialog.
  for (const Case& c : {Case{"image.nrrd", "not an image"}, Case{"kind.bdo", "Pyramid 0 0 0 1 1 1\n"},
                        Case{"broken.bdo", "Cuboid 1 2"}})
  {
    const QString file = dir.filePath(c.name);
    std::ofstream(file.toStdString()) << c.content;
    ModalHandler handler(ChooseFile(file));
    widget->on_importROIButton_clicked();
    // Two dialogs appear, the file dialog and then the error box, which ChooseFile accepts.
    ASSERT_EQ(handler.shown.size(), 2u) << c.name;
    EXPECT_EQ(handler.shown[1], "box:Import error|Unable to read the BoundingObject in selected file.") << c.name;
  }
  EXPECT_TRUE(Children().empty());
  EXPECT_TRUE(emitted.empty());

  // Without a parent holding data the import does nothing at all.
  widget->SetParentNode(nullptr);
  ModalHandler handler;
  widget->on_importROIButton_clicked();
  EXPECT_TRUE(handler.shown.empty());
}

TEST_F(RoiWidget, UniqueModeReplacesTheCurrentObject)
{
  Connect();
  // In unique mode a new creation removes the previous object, so "first" is gone and one child
  // remains.
  widget->m_UniqueBoundingObject = true;
  CreateCuboid("first");
  ModalHandler handler([](QWidget* w) { Accept(w); });
  widget->on_createROIButton_clicked();
  const auto children = Children();
  ASSERT_EQ(children.size(), 1u);
  EXPECT_EQ(storage->GetNamedNode("first"), nullptr);

  // CheckBOExistence also removes the remaining object, leaving the parent with no children.
  widget->CheckBOExistence();
  EXPECT_TRUE(Children().empty());
}

TEST_F(RoiWidget, ObjectRemovedElsewhereIsNoLongerEdited)
{
  Connect();
  mitk::BoundingObject* object = CreateCuboid();
  ASSERT_NE(object, nullptr);
  mitk::BoundingObject::Pointer keep = object;
  // Removing the node from the storage must clear the widget's current object; keep holds a
  // reference, so the object outlives its node.
  storage->Remove(storage->GetNamedNode("cuboid"));
  emitted.clear();
  const mitk::Point3D origin = keep->GetGeometry(0)->GetOrigin();
  Box("ROIx")->setValue(77);
  Box("ROIWidth")->setValue(7);
  EXPECT_TRUE(emitted.empty());
  // Box edits neither move the removed object nor emit a signal, and export opens no dialog.
  EXPECT_EQ(keep->GetGeometry(0)->GetOrigin(), origin);
  ModalHandler handler;
  widget->on_exportROIButton_clicked();
  EXPECT_TRUE(handler.shown.empty());
}

TEST_F(RoiWidget, InteractorsAreAttachedForTheStorageButNotConnected)
{
  auto cone = mitk::DataNode::New();
  cone->SetData(mitk::Cone::New());
  // The node is added under the parent before the storage is set again; setting the storage
  // attaches an InteractorEmitter to the existing node.
  storage->Add(cone, parent);
  widget->SetDataStorage(storage);
  auto interactor = cone->GetDataInteractor<Orvek::BoundingObject::InteractorEmitter>();
  ASSERT_TRUE(interactor.IsNotNull());
  auto* object = dynamic_cast<mitk::BoundingObject*>(cone->GetData());
  object->GetGeometry(0)->SetOrigin(P(3, 3, 3));
  // Not connected to the panel: its signals show nothing.
  emit interactor->Selected(object);
  EXPECT_DOUBLE_EQ(Box("ROIx")->value(), 0);

  // FinishAdding of such a node connects nothing either (it already has an interactor).
  widget->FinishAdding(object, cone, nullptr, false);
  // Resets the boxes, so any later update driven by the interactor would become visible.
  widget->UpdateROIInformation(nullptr);
  emit interactor->HasBeenChanged(object);
  EXPECT_DOUBLE_EQ(Box("ROIx")->value(), 0);
  EXPECT_TRUE(emitted.empty());
}

TEST_F(RoiWidget, DraggingRefreshesTheBoxesWithThePreviousStep)
{
  Connect();
  // A renderer on this storage lets mouse events reach the object's interactor through its
  // dispatcher.
  auto renderer = mitk::BaseRenderer::New("roi.widget0");
  renderer->SetDataStorage(storage);
  mitk::BoundingObject* object = CreateCuboid();
  ASSERT_NE(object, nullptr);
  object->GetGeometry(0)->SetOrigin(P(5, 5, 5));
  // The views are initialised from the anatomy, so the renderer has a current world plane.
  mitk::RenderingManager::GetInstance()->InitializeViews(anatomy->GetData()->GetTimeGeometry());
  widget->UpdateROIInformation(nullptr);

  auto send = [&](mitk::InteractionEvent* event) { renderer->GetDispatcher()->ProcessEvent(event); };
  mitk::Point2D screen;
  screen.Fill(0);
  using E = mitk::InteractionEvent;
  // The object is moved onto the current slice, so the press at (5, 5, z) hits it.
  const double z = renderer->GetCurrentWorldPlaneGeometry()->GetOrigin()[2];
  object->GetGeometry(0)->SetOrigin(P(5, 5, z));
  send(mitk::MouseMoveEvent::New(renderer, screen, P(5, 5, z), 0, 0));
  send(mitk::MousePressEvent::New(renderer, screen, P(5, 5, z), E::LeftMouseButton, 0, E::LeftMouseButton));
  // The press selects: the boxes show the object.
  EXPECT_DOUBLE_EQ(Box("ROIx")->value(), 5);

  std::vector<double> shownX;
  // Each drag step moves the object to x, but the boxes show the x of the step before: moves to 6,
  // 8 and 9 display 5, 6 and 8, while the object ends at 9.
  for (double x : {6.0, 8.0, 9.0})
  {
    send(mitk::MouseMoveEvent::New(renderer, screen, P(x, 5, z), E::LeftMouseButton, 0));
    shownX.push_back(Box("ROIx")->value());
  }
  EXPECT_EQ(shownX, (std::vector<double>{5, 6, 8}));
  EXPECT_DOUBLE_EQ(object->GetGeometry(0)->GetOrigin()[0], 9);
  // Refreshing the boxes is not an edit.
  EXPECT_EQ(emitted, (std::vector<std::string>{"PreROICreated", "ROICreated"}));
}
