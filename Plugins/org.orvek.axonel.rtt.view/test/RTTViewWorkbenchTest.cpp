// The view as the program runs it: created from its plug-in in a workbench page beside the data
// manager and the standard display, drawing its results in the render windows, and closed by
// the page.
#include <OrvekBoundingObjectNodes.h>
#include <OrvekFiberSaver.h>
#include <OrvekInteractorEmitter.h>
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
#include <mitkRuntimeModuleLoader.h>
#include <mitkNodePredicateProperty.h>
#include <mitkStringProperty.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QProcess>
#include <QPushButton>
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

  void Render()
  {
    mitk::RenderingManager::GetInstance()->ForceImmediateUpdateAll();
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 300)
      QApplication::processEvents(QEventLoop::AllEvents, 20);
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
  mitk::DataNode::Pointer Cube()
  {
    auto cuboid = mitk::Cuboid::New();
    mitk::Point3D centre;
    centre.Fill(19.0);
    cuboid->GetGeometry(0)->SetOrigin(centre);
    cuboid->GetGeometry(0)->SetSpacing(mitk::Vector3D(4.0));
    mitk::DataNode::Pointer region = Orvek::BoundingObject::GetNewBoundingObjectNode(cuboid, false);
    region->SetName("cube");
    Orvek::BoundingObject::AddInteractor(region);
    return region;
  }

  // Selects the region's row in the view's table of regions.
  void SelectRegion(QMainWindow* window, const QString& name)
  {
    auto* table = window->findChild<QTableView*>("tvBinaryMasks");
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(table->isEnabled()) << "the mask and the peaks are chosen";
    for (int row = 0; row < table->model()->rowCount(); ++row)
      if (table->model()->data(table->model()->index(row, 0)).toString() == name)
        return table->selectionModel()->select(table->model()->index(row, 0),
                                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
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
    Render();
    const int before = RedPixels(axial);

    SelectRegion(page.GetMainWindow(), "cube");
    ASSERT_EQ(Results(storage).size(), 1u);
    Render();
    // 10 x 10 x 10 streamlines across the volume, drawn near the axial slice through the cube.
    EXPECT_GT(RedPixels(axial), before + 500);
    EXPECT_GT(Orvek::Fiber::Saver::Instance().TotalNbPoints(), 0u);

    page.GetPage()->HideView(view);
    view = nullptr;
    EXPECT_TRUE(Results(storage).empty());
    EXPECT_EQ(Orvek::Fiber::Saver::Instance().TotalNbPoints(), 0u);
    Render();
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
    Render();
    const int hidden = RedPixels(axial);
    button->click();
    EXPECT_TRUE(visibleIn2D());
    Render();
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
