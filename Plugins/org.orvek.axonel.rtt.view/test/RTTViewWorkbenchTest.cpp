// The view as the program runs it: created from its plug-in in a workbench page beside the data
// manager and the standard display, drawing its results in the render windows, and closed by
// the page.
#include <OrvekBoundingObjectNodes.h>
#include <OrvekFiberSaver.h>
#include <OrvekInteractorEmitter.h>
#include <OrvekMaximaData.h>
#include <QmitkRenderWindow.h>
#include <QmitkStdMultiWidgetEditor.h>
#include <QmitkTestingGTest.h>
#include <QmitkTestingWorkbench.h>
#include <berryIViewRegistry.h>
#include <berryIWorkbench.h>
#include <berryPlatformUI.h>
#include <mitkCuboid.h>
#include <mitkFilteredFiberBundle.h>
#include <mitkImage.h>
#include <mitkRenderingManager.h>
#include <mitkSliceNavigationController.h>
#include <mitkRuntimeModuleLoader.h>
#include <mitkNodePredicateProperty.h>
#include <mitkStringProperty.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <gtest/gtest.h>

using namespace QmitkTesting;

namespace
{
  const QString ViewId = "org.orvek.views.zodizezudeza";
  const QString AnalysisViewId = "org.orvek.views.rizizorudoverurid";

  // A 20 x 20 x 20 volume of 2 mm voxels: ones (3-D) or one peak per voxel along x (4-D).
  mitk::DataNode::Pointer Volume(const char* name, bool peaks)
  {
    const unsigned int dims[4] = {20, 20, 20, 3};
    auto image = mitk::Image::New();
    image->Initialize(mitk::MakePixelType<float>(), peaks ? 4 : 3, dims);
    image->GetGeometry(0)->SetSpacing(mitk::Vector3D(2.0));
    float* data = static_cast<float*>(image->GetData());
    const std::size_t voxels = 20 * 20 * 20;
    std::fill_n(data, voxels, 1.0f);
    if (peaks)
      std::fill_n(data + voxels, 2 * voxels, 0.0f);
    auto node = mitk::DataNode::New();
    node->SetName(name);
    node->SetData(image);
    node->SetBoolProperty("binary", false);
    return node;
  }

  // Pixels where red clearly dominates: streamlines along x, coloured by their direction.
  int RedPixels(QmitkRenderWindow* window)
  {
    const QImage image = window->grabFramebuffer();
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
      {
        const QColor c = image.pixelColor(x, y);
        if (c.red() > 150 && c.green() < 80 && c.blue() < 80)
          ++count;
      }
    return count;
  }

  // A cuboid of 8 mm around the middle of the volumes, with its mouse interactor.
  mitk::DataNode::Pointer Cube(const char* name = "cube")
  {
    auto cuboid = mitk::Cuboid::New();
    mitk::Point3D centre;
    centre.Fill(19.0);
    cuboid->GetGeometry(0)->SetOrigin(centre);
    cuboid->GetGeometry(0)->SetSpacing(mitk::Vector3D(4.0));
    mitk::DataNode::Pointer region = Orvek::BoundingObject::GetNewBoundingObjectNode(cuboid, false);
    region->SetName(name);
    Orvek::BoundingObject::AddInteractor(region);
    return region;
  }

  // Selects (or deselects) the region's row in the view's table of regions.
  void SelectRegion(QMainWindow* window, const QString& name, bool select = true)
  {
    auto* table = window->findChild<QTableView*>("tvBinaryMasks");
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(table->isEnabled()) << "the mask and the peaks are chosen";
    for (int row = 0; row < table->model()->rowCount(); ++row)
      if (table->model()->data(table->model()->index(row, 0)).toString() == name)
        return table->selectionModel()->select(table->model()->index(row, 0),
                                               (select ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                                                 QItemSelectionModel::Rows);
    FAIL() << "no row " << name.toStdString();
  }

  // Three short streamlines along y, far from the cube.
  mitk::DataNode::Pointer Tractogram()
  {
    auto points = vtkSmartPointer<vtkPoints>::New();
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    for (int f = 0; f < 3; ++f)
    {
      lines->InsertNextCell(4);
      for (int i = 0; i < 4; ++i)
        lines->InsertCellPoint(points->InsertNextPoint(2.0 + f, 2.0 + 3 * i, 2.0));
    }
    auto polyData = vtkSmartPointer<vtkPolyData>::New();
    polyData->SetPoints(points);
    polyData->SetLines(lines);
    auto node = mitk::DataNode::New();
    node->SetName("tracts");
    node->SetData(mitk::FilteredFiberBundle::New(polyData));
    return node;
  }

  std::vector<mitk::DataNode*> Results(mitk::DataStorage* storage)
  {
    std::vector<mitk::DataNode*> results;
    const auto all = storage->GetAll();
    for (const auto& node : *all)
      if (auto* bundle = dynamic_cast<mitk::FilteredFiberBundle*>(node->GetData()))
        if (bundle->IsRealTime())
          results.push_back(node);
    return results;
  }

  // The streamlines of the region's result; -1 without one.
  vtkIdType ResultFibers(mitk::DataStorage* storage, const std::string& region)
  {
    for (mitk::DataNode* result : Results(storage))
      if (result->GetName() == region)
        return static_cast<mitk::FilteredFiberBundle*>(result->GetData())->GetFiberPolyData()->GetNumberOfLines();
    return -1;
  }

  // Right-clicks the peaks image in the data manager and chooses "Toggle peaks image".
  void TogglePeaks(WorkbenchPage& page, const mitk::DataNode::Pointer& peaks)
  {
    ASSERT_TRUE(page.RunContextMenuEntry({peaks}, "Toggle peaks image"));
    QApplication::processEvents();
  }

  // How the analysis view shows the peaks image: as peak lines (true) or as an image.
  bool ShowsPeakLines(const mitk::DataNode* peaks)
  {
    bool image = true;
    peaks->GetBoolProperty("NotAPeaks", image);
    EXPECT_EQ(Orvek::Fiber::MaximaData::Instance().ShowsPeakLines(peaks), !image);
    return !image;
  }

  // Pixels of the axial window that the peaks image adds when it is made visible: its peak lines
  // run along x and are red. The slice goes through voxel centres, in the middle of the lines'
  // slab.
  int PeakLinePixels(WorkbenchPage& page, mitk::DataNode* peaks)
  {
    QmitkRenderWindow* axial = page.GetEditor()->GetQmitkRenderWindow("stdmulti.widget0");
    mitk::Point3D centre;
    centre.Fill(20.0);
    axial->GetRenderer()->GetSliceNavigationController()->SelectSliceByPoint(centre);
    peaks->SetVisibility(false);
    QmitkTesting::RenderAllAndSettle();
    const int without = RedPixels(axial);
    peaks->SetVisibility(true);
    QmitkTesting::RenderAllAndSettle();
    const int with = RedPixels(axial);
    peaks->SetVisibility(false);
    return with - without;
  }
}

TEST(RTTViewInWorkbench, TracksIntoTheRenderWindowsAndLeavesNothingWhenClosed)
{
  StartPlugins();
  ASSERT_TRUE(PluginErrors().isEmpty()) << PluginErrors().join("\n").toStdString();
  EXPECT_TRUE(QFile::exists(":/org.orvek.axonel.rtt.view/Warning.png"));
  bool ran = false;
  RunWorkbench([&](WorkbenchPage& page) {
    ran = true;
    berry::IViewDescriptor::Pointer descriptor = berry::PlatformUI::GetWorkbench()->GetViewRegistry()->Find(ViewId);
    ASSERT_NE(descriptor, nullptr);
    EXPECT_EQ(descriptor->GetLabel(), "RTT");
    EXPECT_FALSE(descriptor->GetImageDescriptor().isNull());

    mitk::DataStorage::Pointer storage = page.GetDataStorage();
    storage->Add(Volume("mask", false));
    storage->Add(Volume("peaks", true));
    storage->Add(Cube());
    mitk::RenderingManager::GetInstance()->InitializeViewsByBoundingObjects(storage);

    QmitkStdMultiWidgetEditor* editor = page.GetEditor();
    ASSERT_NE(editor, nullptr);
    QmitkRenderWindow* axial = editor->GetQmitkRenderWindow("stdmulti.widget0");
    ASSERT_NE(axial, nullptr);
    berry::IViewPart::Pointer view = page.ShowView(ViewId);
    ASSERT_NE(view, nullptr);
    QmitkTesting::RenderAllAndSettle();
    const int before = RedPixels(axial);

    SelectRegion(page.GetMainWindow(), "cube");
    ASSERT_EQ(Results(storage).size(), 1u);
    QmitkTesting::RenderAllAndSettle();
    // 10 x 10 x 10 streamlines across the volume, drawn near the axial slice through the cube.
    EXPECT_GT(RedPixels(axial), before + 500);
    EXPECT_GT(Orvek::Fiber::Saver::Instance().TotalNbPoints(), 0u);

    page.GetPage()->HideView(view);
    view = nullptr;
    EXPECT_TRUE(Results(storage).empty());
    EXPECT_EQ(Orvek::Fiber::Saver::Instance().TotalNbPoints(), 0u);
    QmitkTesting::RenderAllAndSettle();
    EXPECT_LE(RedPixels(axial), before);
  }, {ViewId});
  EXPECT_TRUE(ran);
}

TEST(RTTViewInWorkbench, ResultsFollowTheAnalysisViews2DButtonAndAreSavedWithTheVisibleFibers)
{
  StartPlugins();
  mitk::RuntimeModuleLoader::SetModuleNames({"TractIO"});
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString saved = folder.path() + "/visible.tck";
  RunWorkbench([&](WorkbenchPage& page) {
    mitk::DataStorage::Pointer storage = page.GetDataStorage();
    storage->Add(Volume("mask", false));
    storage->Add(Volume("peaks", true));
    storage->Add(Tractogram());
    storage->Add(Cube());
    mitk::RenderingManager::GetInstance()->InitializeViewsByBoundingObjects(storage);
    ASSERT_NE(page.ShowView(AnalysisViewId), nullptr);
    ASSERT_NE(page.ShowView(ViewId), nullptr);
    SelectRegion(page.GetMainWindow(), "cube");
    ASSERT_EQ(Results(storage).size(), 1u);
    mitk::DataNode* result = Results(storage).front();

    // The slice windows show the result only while the analysis view's "2D" is on.
    auto* button = page.GetMainWindow()->findChild<QPushButton*>("btn2D");
    ASSERT_NE(button, nullptr);
    QmitkRenderWindow* axial = page.GetEditor()->GetQmitkRenderWindow("stdmulti.widget0");
    ASSERT_NE(axial, nullptr);
    auto visibleIn2D = [&] {
      bool visible = true;
      result->GetBoolProperty("visible", visible, axial->GetRenderer());
      return visible;
    };
    ASSERT_FALSE(button->isChecked());
    EXPECT_FALSE(visibleIn2D());
    QmitkTesting::RenderAllAndSettle();
    const int hidden = RedPixels(axial);
    button->click();
    EXPECT_TRUE(visibleIn2D());
    QmitkTesting::RenderAllAndSettle();
    EXPECT_GT(RedPixels(axial), hidden + 500);

    // Saving every visible fiber writes the tractogram's and the result's streamlines.
    mitk::DataNode::Pointer tracts = storage->GetNode(
      mitk::NodePredicateProperty::New("CategoryGroup", mitk::StringProperty::New("Tracts")).GetPointer());
    ASSERT_NE(tracts, nullptr);
    ModalScript script({AnswerFileDialog(nullptr, saved)});
    EXPECT_TRUE(page.RunContextMenuEntry({tracts}, "Save all visible fibers to file..."));
  }, {AnalysisViewId, ViewId});

  ASSERT_TRUE(QFile::exists(saved));
  QProcess nibabel;
  nibabel.start("/usr/bin/python3",
                {"-c", "import sys, nibabel; print(len(nibabel.streamlines.load(sys.argv[1]).streamlines))", saved});
  ASSERT_TRUE(nibabel.waitForFinished(60000));
  EXPECT_EQ(nibabel.exitCode(), 0) << nibabel.readAllStandardError().toStdString();
  EXPECT_EQ(QString(nibabel.readAllStandardOutput()).trimmed().toInt(), 3 + 1000);
}

// The analysis view unloads a peaks image's peaks when it shows the image instead of its peak
// lines; the real-time view reads them again rather than track from an empty entry, and the
// lines come back whole, whatever the order of toggles, regions and view closings.
TEST(RTTViewInWorkbench, TracksAndDrawsPeakLinesThroughTheAnalysisViewsPeaksToggle)
{
  StartPlugins();
  RunWorkbench([&](WorkbenchPage& page) {
    mitk::DataStorage::Pointer storage = page.GetDataStorage();
    storage->Add(Volume("mask", false));
    mitk::DataNode::Pointer peaks = Volume("peaks", true);
    storage->Add(peaks);
    storage->Add(Cube("A"));
    storage->Add(Cube("B"));
    mitk::RenderingManager::GetInstance()->InitializeViewsByBoundingObjects(storage);
    ASSERT_TRUE(ShowsPeakLines(peaks));
    EXPECT_GT(PeakLinePixels(page, peaks), 500);

    berry::IViewPart::Pointer view = page.ShowView(ViewId);
    ASSERT_NE(view, nullptr);
    page.GetMainWindow()->findChild<QSpinBox*>("spnSeedsPerAxis")->setValue(9);
    SelectRegion(page.GetMainWindow(), "A");
    EXPECT_EQ(ResultFibers(storage, "A"), 729);

    TogglePeaks(page, peaks);
    ASSERT_FALSE(ShowsPeakLines(peaks));
    SelectRegion(page.GetMainWindow(), "B");
    EXPECT_EQ(ResultFibers(storage, "B"), 729) << "a region selected while the image is shown";
    EXPECT_EQ(ResultFibers(storage, "A"), 729);

    TogglePeaks(page, peaks);
    ASSERT_TRUE(ShowsPeakLines(peaks));
    EXPECT_GT(PeakLinePixels(page, peaks), 500);
    SelectRegion(page.GetMainWindow(), "A", false);
    SelectRegion(page.GetMainWindow(), "A");
    EXPECT_EQ(ResultFibers(storage, "A"), 729) << "selected again";

    TogglePeaks(page, peaks);
    page.GetPage()->HideView(view);
    view = nullptr;
    TogglePeaks(page, peaks);
    ASSERT_TRUE(ShowsPeakLines(peaks));
    EXPECT_GT(PeakLinePixels(page, peaks), 500) << "after the view read the peaks and closed";

    ASSERT_NE(page.ShowView(ViewId), nullptr);
    SelectRegion(page.GetMainWindow(), "B");
    EXPECT_EQ(ResultFibers(storage, "B"), 1000) << "opened again";
  }, {AnalysisViewId});
}

// The real-time view read the peaks before the analysis view drew their lines from them: closing
// the real-time view leaves the lines the analysis view's, so its next toggle shows the image.
TEST(RTTViewInWorkbench, ClosingTheViewLeavesTheAnalysisViewsPeakLinesToIt)
{
  StartPlugins();
  RunWorkbench([&](WorkbenchPage& page) {
    mitk::DataStorage::Pointer storage = page.GetDataStorage();
    storage->Add(Volume("mask", false));
    mitk::DataNode::Pointer peaks = Volume("peaks", true);
    storage->Add(peaks);
    storage->Add(Cube());
    mitk::RenderingManager::GetInstance()->InitializeViewsByBoundingObjects(storage);
    berry::IViewPart::Pointer view = page.ShowView(ViewId);
    ASSERT_NE(view, nullptr);
    SelectRegion(page.GetMainWindow(), "cube");
    EXPECT_EQ(ResultFibers(storage, "cube"), 1000);

    ASSERT_NE(page.ShowView(AnalysisViewId), nullptr);
    ASSERT_TRUE(ShowsPeakLines(peaks));
    EXPECT_GT(PeakLinePixels(page, peaks), 500);
    page.GetPage()->HideView(view);
    view = nullptr;

    TogglePeaks(page, peaks);
    EXPECT_FALSE(ShowsPeakLines(peaks)) << "the toggle is not lost";
    EXPECT_TRUE(peaks->IsVisible(nullptr));
    TogglePeaks(page, peaks);
    ASSERT_TRUE(ShowsPeakLines(peaks));
    EXPECT_GT(PeakLinePixels(page, peaks), 500);
  });
}
