/*
 * Drives the real-time tracking view through its widgets over a mask and a peaks image that points
 * along x, and checks the tracked results, the statistics text and the export. Each test adds
 * nodes to the fixture's storage, opens the view and selects regions by row in the region table.
 * Selections, spin box or slider edits, interactor signals and storage removals then make the view
 * track again. The tests read the outcome from the result nodes' bundles and from the statistics
 * text. Tests that loop over cases give each case a new default storage and close the view at the
 * end of each pass, so no case sees another case's nodes. Modal dialogs are answered by scripts
 * built before the click that opens them.
 */
#include "RTTViewTestScene.h"

#include <OrvekDataManager.h>
#include <OrvekFiberSaver.h>
#include <OrvekInteractorEmitter.h>
#include <OrvekMaximaData.h>
#include <QmitkTestingGTest.h>

#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QMessageBox>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTextStream>

#include <cmath>

using Orvek::Fiber::MaximaData;
using Orvek::Fiber::RTT;
using namespace RTTViewTest;

namespace
{
  // An image of these sizes and pixel type; its values do not matter.
  template <typename T>
  mitk::Image::Pointer Blank(std::vector<unsigned int> dims)
  {
    // Initialize allocates the buffer but does not fill it; callers only need the image's
    // dimension or pixel type.
    auto image = mitk::Image::New();
    image->Initialize(mitk::MakePixelType<T>(), static_cast<unsigned int>(dims.size()), dims.data());
    return image;
  }

  // Records the title and text of a message box and closes it with its button.
  QmitkTesting::ModalScript::Step ReadMessageBox(QString* text)
  {
    // The step runs on the modal window that opens. A window that is not a message box is rejected
    // as unexpected and nothing is recorded, so the caller's checks on the empty text fail.
    return [text](QWidget* window) {
      auto* box = qobject_cast<QMessageBox*>(window);
      if (!box)
        return QmitkTesting::RejectUnexpected(window, "a message box");
      *text = box->windowTitle() + ": " + box->text();
      // Accepting closes the box, so the call that opened it can return.
      box->accept();
    };
  }

  // Fixture for these tests: the scene plus a check of the shape of every streamline.
  class RTTView : public Scene
  {
  protected:
    // Every streamline runs along x: its points share y and z, x grows by one step each
    // point, and its point count lies within the limits of the current lengths.
    void ExpectStreamlinesAlongX(const mitk::DataNode* result) const
    {
      vtkPolyData* polyData = BundleOf(result)->GetFiberPolyData();
      const double step = RTT::parameters.stepLength;
      // A streamline has its seed plus points one step apart. With step 0.5 and a minimum length
      // of 10, the floor is 10 / 0.5 + 2 = 22 points, and it is never under 3. With a maximum of
      // 200, the ceiling is 200 / 0.5 + 2 = 402.
      const auto minPoints = std::max<std::size_t>(3, std::size_t(RTT::parameters.minFiberLength / step) + 2);
      const auto maxPoints = std::size_t(RTT::parameters.maxFiberLength / step + 2);
      // Lines gives each polyline's point ids in order, so neighbouring ids are neighbouring
      // points along the streamline.
      for (const auto& line : Lines(polyData))
      {
        ASSERT_GE(line.size(), minPoints);
        ASSERT_LE(line.size(), maxPoints);
        const double* first = polyData->GetPoint(line.front());
        const double y = first[1], z = first[2];
        double x = first[0];
        for (std::size_t i = 1; i < line.size(); ++i)
        {
          const double* p = polyData->GetPoint(line[i]);
          ASSERT_NEAR(p[1], y, 1e-6);
          ASSERT_NEAR(p[2], z, 1e-6);
          // The absolute difference accepts both directions, because tracking runs back and on
          // from the seed; each point's x differs from the previous one by exactly one step.
          ASSERT_NEAR(std::fabs(p[0] - x), step, 1e-6);
          x = p[0];
        }
      }
    }
  };
}

// Six mixes of mask, peaks, the peaks' z spacing and when the peaks arrive. The table is enabled
// only with both images, and the voxel warning shows only when the peaks' voxels are taller than
// the mask's.
TEST_F(RTTView, RegionTableIsEnabledOnlyWithMaskAndPeaks)
{
  struct Case
  {
    const char* name;
    bool mask, peaks;
    double peaksSpacingZ;
    bool peaksAfterOpening;
    bool tableEnabled, voxelWarning;
  };
  const Case cases[] = {
    {"nothing", false, false, 1, false, false, false},
    {"mask only", true, false, 1, false, false, false},
    {"peaks only", false, true, 1, false, false, false},
    {"both, same voxel size", true, true, 1, false, true, false},
    {"both, peaks voxels taller", true, true, 2, false, true, true},
    {"peaks loaded after opening", true, true, 1, true, true, false},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    // A new storage per case, made the default before any node is added, so the view opened below
    // sees only this case's nodes.
    m_Storage = mitk::DataStorage::New();
    mitk::IDataStorageService::GetInstance()->SetDefaultDataStorage(m_Storage);
    if (c.mask)
      AddMask();
    if (c.peaks && !c.peaksAfterOpening)
      AddPeaks("peaks", V(1, 1, c.peaksSpacingZ));
    AddCuboid("cube", P(10, 5, 5), 2);
    OpenView();
    if (c.peaksAfterOpening)
      AddPeaks();
    EXPECT_EQ(Table()->isEnabled(), c.tableEnabled);
    EXPECT_EQ(!m_View->m_Controls.wdgPeaksWarning->isHidden(), c.voxelWarning);
    // The tensor chooser and its label stay hidden in every case.
    EXPECT_TRUE(m_View->m_Controls.cboTensorsImage->isHidden());
    EXPECT_TRUE(m_View->m_Controls.lblTensors->isHidden());
    // One row, the cube's, even when the table is disabled.
    EXPECT_EQ(Table()->model()->rowCount(), 1);
    Select(m_Storage->GetNamedNode("cube"));
    // A disabled table's row is still selected through the selection model, which shows that no
    // result is made.
    EXPECT_EQ(Results().size(), c.tableEnabled ? 1u : 0u) << "a disabled table tracks nothing";
    CloseView();
  }
  // Checks the view's id string.
  EXPECT_TRUE(QString(ZodizEZUDeza::VIEW_ID.c_str()) == "org.orvek.views.zodizezudeza");
}

// Moves each slider through every position. The spin box must show the position divided by the
// row's scale, and the shared RTT parameter must equal the spin box. The step slider has 20
// positions per mm; the mask and puncture sliders have 100 per unit.
TEST_F(RTTView, EverySliderPositionComesBackThroughItsSpinBox)
{
  OpenView();
  auto& c = m_View->m_Controls;
  EXPECT_EQ(c.sldStepLength->value(), 20) << "1.0 mm shown as 20";
  // A reference to the shared parameters, so each check below sees the value after the latest
  // edit.
  const RTT::Parameters& p = RTT::parameters;
  struct Row
  {
    const char* name;
    QSlider* slider;
    std::function<double()> spin;
    double scale;
    std::function<double()> parameter;
  };
  const Row rows[] = {
    {"min length", c.sldMinFiberLength, [&] { return double(c.spnMinFiberLength->value()); }, 1, [&] { return p.minFiberLength; }},
    {"max length", c.sldMaxFiberLength, [&] { return double(c.spnMaxFiberLength->value()); }, 1, [&] { return p.maxFiberLength; }},
    {"angle", c.sldCurvatureThreshold, [&] { return double(c.spnCurvatureThreshold->value()); }, 1, [&] { return p.curvatureThreshold; }},
    {"mask", c.sldMinTrackingMask, [&] { return c.spnMinTrackingMask->value(); }, 100, [&] { return double(p.minTrackingMask); }},
    {"step", c.sldStepLength, [&] { return c.spnStepLength->value(); }, 20, [&] { return p.stepLength; }},
    {"seeds", c.sldSeedsPerAxis, [&] { return double(c.spnSeedsPerAxis->value()); }, 1, [&] { return double(p.seedsPerAxis); }},
    {"puncture", c.sldPuncture, [&] { return c.spnPuncture->value(); }, 100, [&] { return p.puncture; }},
  };
  for (const Row& row : rows)
  {
    SCOPED_TRACE(row.name);
    for (int v = row.slider->minimum(); v <= row.slider->maximum(); ++v)
    {
      row.slider->setValue(v);
      ASSERT_EQ(row.slider->value(), v);
      // For the step row, position 7 must show 7 / 20 = 0.35; for the puncture row, position 57
      // shows 0.57.
      ASSERT_NEAR(row.spin(), v / row.scale, 1e-9);
      // The looser tolerance covers minTrackingMask, which is a float (see the EXPECT_FLOAT_EQ
      // below), so its widened value differs from the spin box by rounding.
      ASSERT_NEAR(row.parameter(), row.spin(), 1e-6);
    }
  }

  // The loop left the slider at its maximum, so moving it to 7 is a real change.
  c.sldStepLength->setValue(7);
  EXPECT_DOUBLE_EQ(c.spnStepLength->value(), 0.35);
  EXPECT_DOUBLE_EQ(p.stepLength, 0.35);
  // Typed values: the slider follows to the nearest position and the typed value stays.
  const std::pair<double, int> punctures[] = {{0.29, 29}, {0.57, 57}, {0.58, 58}};
  // In double, 0.29 x 100 and 0.57 x 100 come out just under 29 and 57, so truncating would give
  // 28 and 56. The expected positions need rounding to the nearest. The spin box keeps the typed
  // value, not the slider position converted back.
  for (const auto& [typed, position] : punctures)
  {
    c.spnPuncture->setValue(typed);
    EXPECT_EQ(c.sldPuncture->value(), position) << typed;
    EXPECT_DOUBLE_EQ(c.spnPuncture->value(), typed);
    EXPECT_DOUBLE_EQ(p.puncture, typed);
  }
  c.spnMinTrackingMask->setValue(0.29);
  EXPECT_EQ(c.sldMinTrackingMask->value(), 29);
  EXPECT_FLOAT_EQ(p.minTrackingMask, 0.29f);
  EXPECT_DOUBLE_EQ(c.spnMinTrackingMask->value(), 0.29);
  // 0.01 x 20 = 0.2 lies below the slider's lowest position, 1, while the spin box and the
  // parameter keep 0.01.
  c.spnStepLength->setValue(0.01);
  EXPECT_EQ(c.sldStepLength->value(), 1) << "the slider's lowest position";
  EXPECT_DOUBLE_EQ(c.spnStepLength->value(), 0.01);
  EXPECT_DOUBLE_EQ(p.stepLength, 0.01);
}

// Each single edit, peaks reload, drag move or release must track exactly once. Take returns the
// count and resets it, so each check sees only the last action.
TEST_F(RTTView, OneEditOrOneDragMoveTracksOnce)
{
  AddMask();
  AddPeaks();
  mitk::DataNode* cube = AddCuboid("cube", P(10, 5, 5), 2);
  mitk::DataNode* other = AddCuboid("other", P(10, 3, 3), 1);
  OpenView();
  Select(cube);
  // Selecting and deselecting others reconnects the selected regions each time.
  Select(other);
  Select(other, false);
  Select(other);
  // Built after the selections, so their trackings are not counted. It watches the cube's bundle.
  RetrackCounter counter(BundleOf(ResultOf(cube)));

  auto& c = m_View->m_Controls;
  const std::function<void()> edits[] = {
    [&] { c.spnMinFiberLength->setValue(8); },  [&] { c.spnMaxFiberLength->setValue(100); },
    [&] { c.spnCurvatureThreshold->setValue(40); }, [&] { c.spnMinTrackingMask->setValue(0.29); },
    [&] { c.spnStepLength->setValue(0.5); },   [&] { c.spnStepLength->setValue(0.33); },
    [&] { c.spnSeedsPerAxis->setValue(5); },
    [&] { c.spnPuncture->setValue(0.57); },    [&] { c.sldStepLength->setValue(30); },
    [&] { c.sldPuncture->setValue(33); },
  };
  // The list includes a repeated step change and direct slider moves. Each must count once, not
  // once from the slider and again from its spin box.
  for (std::size_t i = 0; i < std::size(edits); ++i)
  {
    edits[i]();
    EXPECT_EQ(counter.Take(), 1) << "edit " << i;
  }

  // Reloading every loaded peaks image counts as one tracking for the cube.
  MaximaData::Instance().ReloadAll();
  EXPECT_EQ(counter.Take(), 1) << "a peaks reload";

  auto* cuboid = static_cast<mitk::BoundingObject*>(cube->GetData());
  auto emitter = cube->GetDataInteractor<Orvek::BoundingObject::InteractorEmitter>();
  // The signals are emitted directly, as the interactor would during a drag: HasBeenChanged for
  // one move, Unselected for the release.
  emit emitter->HasBeenChanged(cuboid);
  EXPECT_EQ(counter.Take(), 1) << "one drag move";
  emit emitter->Unselected(cuboid);
  EXPECT_EQ(counter.Take(), 1) << "one release";
  // Exactly one connection of each: a second disconnect finds none.
  using Emitter = Orvek::BoundingObject::InteractorEmitter;
  for (int i = 0; i < 2; ++i)
  {
    // disconnect returns true only when it removes a connection. The first pass must remove one of
    // each signal and the second must find none, so connections duplicated by the repeated
    // selections would fail here.
    EXPECT_EQ(QObject::disconnect(emitter.GetPointer(), &Emitter::HasBeenChanged, m_View, nullptr), i == 0);
    EXPECT_EQ(QObject::disconnect(emitter.GetPointer(), &Emitter::Unselected, m_View, nullptr), i == 0);
  }
}

// A cuboid and a binary mask region both seed streamlines along the peaks' x direction. Each
// result is a top-level helper object left out of the bounding box.
TEST_F(RTTView, SeedsFromACuboidOrAMaskFollowThePeaks)
{
  AddMask();
  AddPeaks();
  mitk::DataNode* cube = AddCuboid("cube", P(10, 5, 5), 2);
  mitk::DataNode* voxels = AddMaskRegion("voxels", {{3, 2, 2}, {15, 7, 4}, {9, 9, 9}});
  OpenView();
  struct Case
  {
    mitk::DataNode* region;
    vtkIdType fibers;
  };
  // 10 x 10 x 10 seeds inside the cuboid; one per voxel of the mask.
  for (const Case& c : {Case{cube, 1000}, Case{voxels, 3}})
  {
    SCOPED_TRACE(c.region->GetName());
    Select(c.region);
    mitk::DataNode* result = ResultOf(c.region);
    ASSERT_NE(result, nullptr);
    // The defaults are the opposite of the expected values, so a missing property fails the checks
    // below.
    bool helper = false, inBounds = true;
    result->GetBoolProperty("helper object", helper);
    result->GetBoolProperty("includeInBoundingBox", inBounds);
    EXPECT_TRUE(helper);
    EXPECT_FALSE(inBounds);
    // No sources means the result was added without a parent.
    EXPECT_EQ(m_Storage->GetSources(result)->Size(), 0u) << "at the top level";
    EXPECT_EQ(FibersOf(result), c.fibers);
    ExpectStreamlinesAlongX(result);
    EXPECT_TRUE(Stats().contains(QString("Num. of fibers: %1\n").arg(c.fibers))) << Stats().toStdString();

    // Shorter limits keep only the streamlines within them.
    m_View->m_Controls.spnMaxFiberLength->setValue(12);
    EXPECT_EQ(FibersOf(result), 0) << "every streamline crosses the whole 19 mm volume";
    // 200 mm is restored before the step changes, so only the step change can alter the count.
    m_View->m_Controls.spnMaxFiberLength->setValue(200);
    // Half-millimetre steps keep the same streamlines with twice the points per line, which
    // ExpectStreamlinesAlongX checks against the new step.
    m_View->m_Controls.spnStepLength->setValue(0.5);
    EXPECT_EQ(FibersOf(result), c.fibers);
    ExpectStreamlinesAlongX(result);
    // Step and selection are reset, so the next case starts from the same state; the maximum
    // length stays 200.
    m_View->m_Controls.spnStepLength->setValue(1.0);
    Select(c.region, false);
  }
}

// Seeds where the mask gives no way on track nothing: the result empties and its node stays.
// So does a box wholly outside the mask's grid: streamlines kept from where the region was
// would show, and count, what it no longer seeds.
TEST_F(RTTView, ARegionMovedOffTheMaskEmptiesItsResult)
{
  struct Case
  {
    const char* name;
    mitk::Point3D centre;
  };
  const Case cases[] = {
    {"outside the mask's grid", P(60, 40, 40)},
    {"on the mask's zeros", P(16, 5, 5)},
  };
  // The mask is one only for x < 12. The cube centred at (5, 5, 5), reaching 2 on each side, lies
  // inside the ones.
  AddMask("mask", 12);
  AddPeaks();
  mitk::DataNode* cube = AddCuboid("cube", P(5, 5, 5), 2);
  OpenView();
  Select(cube);
  mitk::DataNode* result = ResultOf(cube);
  auto* cuboid = static_cast<mitk::BoundingObject*>(cube->GetData());
  auto emitter = cube->GetDataInteractor<Orvek::BoundingObject::InteractorEmitter>();
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    // Each case starts with the cube moved back and released, which must track the full 10 x 10 x
    // 10 = 1000 streamlines.
    cuboid->GetGeometry(0)->SetOrigin(P(5, 5, 5));
    emit emitter->Unselected(cuboid);
    ASSERT_EQ(FibersOf(result), 1000);
    // At (16, 5, 5) the cube spans x from 14 to 18, all zeros of the mask. At (60, 40, 40) it lies
    // beyond the 20 x 10 x 10 grid.
    cuboid->GetGeometry(0)->SetOrigin(c.centre);
    emit emitter->HasBeenChanged(cuboid);
    EXPECT_EQ(FibersOf(result), 0);
    emit emitter->Unselected(cuboid);
    // The same node object: it is emptied, not removed and made again.
    EXPECT_EQ(ResultOf(cube), result);
    EXPECT_EQ(BundleOf(result)->GetFiberPolyData()->GetNumberOfPoints(), 0);
    EXPECT_TRUE(Stats().startsWith("cube\nNum. of fibers: 0\n")) << Stats().toStdString();
  }
}

// Regions are listed in selection order, each block under its name and ending with the dashed
// line. Deselecting both empties the text.
TEST_F(RTTView, StatisticsListTheSelectedRegionsInOrder)
{
  AddMask();
  AddPeaks();
  mitk::DataNode* a = AddCuboid("A", P(10, 5, 5), 2);
  mitk::DataNode* b = AddCuboid("B", P(10, 5, 5), 2);
  OpenView();
  // One seed per axis gives one streamline per region. Both cubes are identical, so both blocks
  // match.
  m_View->m_Controls.spnSeedsPerAxis->setValue(1);
  Select(b);
  Select(a);
  // One seed at the centre (10, 5, 5): back to x = 1, on to x = 18.
  const QString one = "Num. of fibers: 1\n"
                      "Min. length:    17.0 mm\n"
                      "Max. length:    17.0 mm\n"
                      "Mean length:    17.0 mm\n"
                      "Median length:  17.0 mm\n"
                      "Std. deviation: \n"
                      "-----------------------------\n";
  // B was selected first, so it comes first, though A was added first. With a single streamline,
  // the deviation is left blank.
  EXPECT_EQ(Stats(), "B\n" + one + "A\n" + one);
  m_View->m_Controls.spnSeedsPerAxis->setValue(2);
  EXPECT_TRUE(Stats().contains("Num. of fibers: 8\n"));
  // Two seeds per axis give 2^3 = 8 equal lengths, so the deviation now reads 0.0 mm.
  EXPECT_TRUE(Stats().contains("Std. deviation: 0.0 mm\n"));
  Select(a, false);
  Select(b, false);
  EXPECT_EQ(Stats(), "");
}

// Deselecting a region empties its result but keeps the node; selecting it again fills the same
// node.
TEST_F(RTTView, DeselectingKeepsTheResultNodeEmpty)
{
  AddMask();
  AddPeaks();
  mitk::DataNode* a = AddCuboid("A", P(6, 5, 5), 2);
  mitk::DataNode* b = AddCuboid("B", P(14, 5, 5), 2);
  OpenView();
  Select(a);
  Select(b);
  mitk::DataNode* resultA = ResultOf(a);
  ASSERT_NE(resultA, nullptr);
  ASSERT_EQ(FibersOf(resultA), 1000);

  Select(a, false);
  EXPECT_EQ(ResultOf(a), resultA) << "the node stays";
  EXPECT_EQ(FibersOf(resultA), 0);
  EXPECT_EQ(BundleOf(resultA)->GetNumFibers(), 0);
  EXPECT_FALSE(Stats().startsWith("A\n"));
  EXPECT_TRUE(Stats().startsWith("B\n"));
  EXPECT_EQ(FibersOf(ResultOf(b)), 1000);

  // A drag of the deselected region tracks nothing.
  auto emitter = a->GetDataInteractor<Orvek::BoundingObject::InteractorEmitter>();
  // A drag signal from a deselected region must not track into its emptied result.
  emit emitter->HasBeenChanged(static_cast<mitk::BoundingObject*>(a->GetData()));
  EXPECT_EQ(FibersOf(resultA), 0);

  Select(a);
  EXPECT_EQ(ResultOf(a), resultA) << "selected again: the same node";
  EXPECT_EQ(FibersOf(resultA), 1000);
  // Two results only: selecting A again made no second node.
  EXPECT_EQ(Results().size(), 2u);
}

// Removing a region node removes its result and its entries in the view's tracking data, node map
// and selection. The other regions keep their selection order.
TEST_F(RTTView, RemovingASelectedRegionRemovesItsResult)
{
  AddMask();
  AddPeaks();
  // Smart pointers keep the removed nodes alive, so their names and interactors can still be used
  // after removal.
  mitk::DataNode::Pointer a = AddCuboid("A", P(6, 5, 5), 2);
  mitk::DataNode::Pointer b = AddCuboid("B", P(14, 5, 5), 2);
  mitk::DataNode::Pointer c = AddMaskRegion("C", {{3, 3, 3}});
  OpenView();
  Select(a);
  Select(b);
  Select(c);
  ASSERT_EQ(Results().size(), 3u);

  m_Storage->Remove(a);
  EXPECT_EQ(ResultOf(a), nullptr);
  EXPECT_EQ(Results().size(), 2u);
  EXPECT_EQ(m_View->m_RTTData.size(), 2);
  EXPECT_EQ(m_View->m_FiberNodeDataMap.size(), 2);
  EXPECT_EQ(m_View->m_SelectedROIs, (std::vector<mitk::DataNode*>{b, c}));
  EXPECT_TRUE(Stats().startsWith("B\n"));
  EXPECT_FALSE(Stats().contains("A\n"));

  // The others still track, and a late signal of the removed region's interactor is ignored.
  m_View->m_Controls.spnSeedsPerAxis->setValue(3);
  // Three seeds per axis: 3^3 = 27 streamlines for B.
  EXPECT_EQ(FibersOf(ResultOf(b)), 27);
  emit a->GetDataInteractor<Orvek::BoundingObject::InteractorEmitter>()->HasBeenChanged(
    static_cast<mitk::BoundingObject*>(a->GetData()));
  // The late signal must not add tracking data back for A.
  EXPECT_EQ(m_View->m_RTTData.size(), 2);

  m_Storage->Remove(c);
  EXPECT_EQ(Results().size(), 1u);
  EXPECT_EQ(m_View->m_SelectedROIs, (std::vector<mitk::DataNode*>{b}));

  // A result node removed by the user leaves the map; its region keeps tracking into its bundle.
  m_Storage->Remove(ResultOf(b));
  // B's entry leaves the map, but tracking goes on: after the next edit the stats show 2^3 = 8
  // streamlines.
  EXPECT_EQ(m_View->m_FiberNodeDataMap.size(), 0);
  m_View->m_Controls.spnSeedsPerAxis->setValue(2);
  EXPECT_TRUE(Stats().contains("Num. of fibers: 8\n"));
}

// Removing either image removes every result and clears the view's selection and tracking state.
// The peaks entry in MaximaData leaves with the peaks node, or otherwise with the view when it
// closes.
TEST_F(RTTView, LosingTheMaskOrThePeaksRemovesEveryResult)
{
  for (const bool maskGoes : {true, false})
  {
    SCOPED_TRACE(maskGoes ? "mask removed" : "peaks removed");
    m_Storage = mitk::DataStorage::New();
    mitk::IDataStorageService::GetInstance()->SetDefaultDataStorage(m_Storage);
    // Held by smart pointers, so the removed node can still be passed to Contains afterwards.
    mitk::DataNode::Pointer mask = AddMask();
    mitk::DataNode::Pointer peaks = AddPeaks();
    AddCuboid("A", P(6, 5, 5), 2);
    AddMaskRegion("B", {{3, 3, 3}});
    OpenView();
    Select(m_Storage->GetNamedNode("A"));
    Select(m_Storage->GetNamedNode("B"));
    ASSERT_EQ(Results().size(), 2u);
    EXPECT_TRUE(MaximaData::Instance().Contains(peaks));

    m_Storage->Remove(maskGoes ? mask : peaks);
    EXPECT_TRUE(Results().empty());
    EXPECT_FALSE(Table()->isEnabled());
    EXPECT_FALSE(Table()->selectionModel()->hasSelection());
    EXPECT_TRUE(m_View->m_SelectedROIs.empty());
    EXPECT_TRUE(m_View->m_RTTData.isEmpty());
    EXPECT_TRUE(m_View->m_FiberNodeDataMap.isEmpty());
    EXPECT_EQ(MaximaData::Instance().Contains(peaks), maskGoes) << "peaks that leave take their entry along";
    CloseView();
    EXPECT_FALSE(MaximaData::Instance().Contains(peaks)) << "the view's own entries end with it";
  }
}

// On opening, the view picks the first peaks node. Switching to the second keeps the first loaded
// until its node leaves the storage.
TEST_F(RTTView, PeaksThatLeaveTakeTheirEntryAlong)
{
  AddMask();
  mitk::DataNode::Pointer first = AddPeaks("first");
  mitk::DataNode::Pointer second = AddPeaks("second");
  mitk::DataNode* cube = AddCuboid("cube", P(6, 5, 5), 2);
  OpenView();
  ASSERT_EQ(m_View->m_MaximaNode, first);
  Select(cube);
  m_View->m_Controls.cboMaximaImage->SetSelectedNode(second);
  EXPECT_EQ(FibersOf(ResultOf(cube)), 1000) << "tracked on the new peaks";
  EXPECT_TRUE(MaximaData::Instance().Contains(first)) << "a peaks image chosen before stays loaded";

  m_Storage->Remove(first);
  EXPECT_FALSE(MaximaData::Instance().Contains(first)) << "a node at the same address must not find these peaks";
  // Tracking goes on with the second peaks after the first is removed.
  EXPECT_EQ(FibersOf(ResultOf(cube)), 1000);
  CloseView();
  EXPECT_FALSE(MaximaData::Instance().Contains(second));
}

// A scene load files nodes under other parents: a removal and an addition that keep the node.
TEST_F(RTTView, NodesThatOnlyChangeTheirParentKeepTheirResults)
{
  // Moving each node, the result included, under a group must leave results, mappers, selection
  // and tracking unchanged. A true removal afterwards still takes effect.
  mitk::DataNode* mask = AddMask();
  mitk::DataNode::Pointer peaks = AddPeaks();
  mitk::DataNode::Pointer a = AddCuboid("A", P(6, 5, 5), 2);
  mitk::DataNode::Pointer b = AddMaskRegion("B", {{3, 3, 3}, {4, 4, 4}});
  // A node without data, used only as a parent.
  mitk::DataNode* group = Add(Node("group", nullptr));
  OpenView();
  Select(a);
  Select(b);
  mitk::DataNode::Pointer resultA = ResultOf(a);
  mitk::DataNode::Pointer resultB = ResultOf(b);
  ASSERT_EQ(FibersOf(resultA), 1000);
  ASSERT_EQ(FibersOf(resultB), 2);

  Orvek::DataManager manager(m_Storage);
  // The moves add up: each node stays under the group while the next one moves, and every check
  // runs after each move.
  for (mitk::DataNode* node : {resultA.GetPointer(), peaks.GetPointer(), a.GetPointer(), b.GetPointer(), mask})
  {
    SCOPED_TRACE(node->GetName());
    manager.ChangeParent(node, group);
    ASSERT_EQ(manager.GetParent(node), group);
    EXPECT_EQ(ResultOf(a), resultA);
    EXPECT_EQ(ResultOf(b), resultB);
    EXPECT_EQ(m_View->m_FiberNodeDataMap.size(), 2) << "the results keep their mappers";
    EXPECT_EQ(m_View->m_RTTData.size(), 2);
    EXPECT_EQ(m_View->m_SelectedROIs, (std::vector<mitk::DataNode*>{a, b})) << "in the order of selection";
    EXPECT_EQ(Table()->selectionModel()->selectedRows().size(), 2);
    EXPECT_TRUE(MaximaData::Instance().Contains(peaks));
    EXPECT_EQ(FibersOf(resultA), 1000);
    EXPECT_EQ(FibersOf(resultB), 2);
    EXPECT_TRUE(Stats().startsWith("A\n"));
  }

  // Still tracked and still dragged: one move, one tracking.
  m_View->m_Controls.spnSeedsPerAxis->setValue(2);
  // Two seeds per axis: 2^3 = 8 streamlines.
  EXPECT_EQ(FibersOf(resultA), 8);
  RetrackCounter counter(BundleOf(resultA));
  emit a->GetDataInteractor<Orvek::BoundingObject::InteractorEmitter>()->HasBeenChanged(
    static_cast<mitk::BoundingObject*>(a->GetData()));
  EXPECT_EQ(counter.Take(), 1);

  // A real removal still takes the result along.
  m_Storage->Remove(b);
  EXPECT_EQ(ResultOf(b), nullptr);
  EXPECT_EQ(m_View->m_SelectedROIs, (std::vector<mitk::DataNode*>{a}));
}

// A region selected and deselected while the peaks are missing gets no result. Once the peaks
// arrive, the table enables and a new selection tracks.
TEST_F(RTTView, ARegionSelectedBeforeTheImagesIsTrackedOnceReady)
{
  AddMask();
  mitk::DataNode* cube = AddCuboid("cube", P(6, 5, 5), 2);
  OpenView();
  Select(cube);
  // Deselecting first makes the later Select a real change of selection.
  Select(cube, false);
  EXPECT_TRUE(Results().empty());
  AddPeaks();
  ASSERT_TRUE(Table()->isEnabled());
  Select(cube);
  EXPECT_EQ(FibersOf(ResultOf(cube)), 1000);
  EXPECT_TRUE(Stats().startsWith("cube\nNum. of fibers: 1000\n"));
}

// Switching to a mask that is zero from x = 10 must track again. Streamlines that reached beyond x
// = 15 must now stay below x = 10.
TEST_F(RTTView, ChangingTheMaskTracksAgain)
{
  mitk::DataNode* full = AddMask("full");
  mitk::DataNode* half = AddMask("half", 10);
  AddPeaks();
  mitk::DataNode* cube = AddCuboid("cube", P(6, 5, 5), 2);
  OpenView();
  ASSERT_EQ(m_View->m_Controls.cboTrackingMaskImage->GetSelectedNode(), full);
  Select(cube);
  auto maxX = [&] {
    vtkPolyData* polyData = BundleOf(ResultOf(cube))->GetFiberPolyData();
    double bounds[6];
    polyData->GetPoints()->GetBounds(bounds);
    // The bounds are xmin, xmax, ymin, ymax, zmin, zmax, so index 1 is the largest x.
    return bounds[1];
  };
  EXPECT_GT(maxX(), 15);
  m_View->m_Controls.cboTrackingMaskImage->SetSelectedNode(half);
  EXPECT_EQ(FibersOf(ResultOf(cube)), 1000);
  EXPECT_LT(maxX(), 10) << "tracked again inside the new mask";
}

// Closing the view removes both results, empties the saver's real-time points, releases the shared
// tracking mask and unloads the peaks. The storage is left with mask, peaks, A and B: 4 nodes.
TEST_F(RTTView, ClosingTheViewLeavesNoResultBehind)
{
  AddMask();
  mitk::DataNode::Pointer peaks = AddPeaks();
  AddCuboid("A", P(6, 5, 5), 2);
  AddCuboid("B", P(14, 5, 5), 2);
  OpenView();
  Select(m_Storage->GetNamedNode("A"));
  Select(m_Storage->GetNamedNode("B"));
  ASSERT_EQ(Results().size(), 2u);
  EXPECT_GT(Orvek::Fiber::Saver::Instance().TotalNbPoints(), 0u) << "the saver sees the results";

  CloseView();
  EXPECT_TRUE(Results().empty());
  EXPECT_EQ(Orvek::Fiber::Saver::Instance().TotalNbPoints(), 0u) << "the saver's real-time slot is empty";
  EXPECT_TRUE(RTT::trackingMask.m_Image.IsNull()) << "the tracking mask is released";
  EXPECT_FALSE(MaximaData::Instance().Contains(peaks));
  EXPECT_EQ(m_Storage->GetAll()->Size(), 4u);
}

// Export writes a header and one row per selected region in selection order, and quotes a name
// that holds a comma.
TEST_F(RTTView, ExportWritesOneRowPerSelectedRegion)
{
  AddMask();
  AddPeaks();
  mitk::DataNode* a = AddCuboid("A", P(6, 5, 5), 2);
  mitk::DataNode* b = AddCuboid("B, second", P(14, 5, 5), 2);
  OpenView();
  m_View->m_Controls.spnSeedsPerAxis->setValue(2);
  Select(b);
  Select(a);
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString path = folder.path() + "/stats.csv";
  {
    // The script is built before the click that opens the file dialog, and it answers with the
    // path in the temporary folder.
    QmitkTesting::ModalScript script({[&](QWidget* window) {
      auto* dialog = qobject_cast<QFileDialog*>(window);
      ASSERT_NE(dialog, nullptr);
      QmitkTesting::ChooseInFileDialog(dialog, path);
    }});
    m_View->m_Controls.exportFibersStatsToCSV->click();
  }
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
  // SkipEmptyParts drops the empty piece after the last newline, leaving the header and two rows.
  const QStringList lines = QString(file.readAll()).split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 3);
  EXPECT_EQ(lines[0], "File Name,Number of Fibers,Min. Length (mm),Max. Length (mm),Mean Length (mm),"
                      "Median Length (mm),Standard Deviation (mm)");
  EXPECT_EQ(lines[1], "\"B, second\",8,17.0,17.0,17.0,17.0,0.0");
  EXPECT_EQ(lines[2], "A,8,17.0,17.0,17.0,17.0,0.0");
  // Clears the application settings after the dialog, so no later test starts from them.
  QSettings().clear();
}

// An image that cannot be read is named with the reason, and no region can be selected until a
// readable one is chosen: nothing is tracked silently through an empty table.
TEST_F(RTTView, AnUnreadableMaskOrPeaksImageIsNamedAndKeepsTheRegionTableDisabled)
{
  // Three unreadable images. Choosing one shows a message box naming the node and the reason,
  // disables the table and clears the selection; choosing the readable image again restores
  // tracking.
  struct Case
  {
    const char* name;
    bool peaks; // the peaks image is the unreadable one, else the mask
    std::function<mitk::Image::Pointer()> image;
    const char* reason;
  };
  const Case cases[] = {
    {"a mask of one slice", false, [] { return Blank<float>({SX, SY}); }, "Dimension 2"},
    {"a mask of colour pixels", false, [] { return Blank<itk::RGBPixel<unsigned char>>({SX, SY, SZ}); }, "Pixel type"},
    // Offered as peaks, then given a volume: the peaks chooser still offers the node.
    {"peaks that became a volume", true, [] { return Blank<float>({SX, SY, SZ}); }, "Dimension 3"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    m_Storage = mitk::DataStorage::New();
    mitk::IDataStorageService::GetInstance()->SetDefaultDataStorage(m_Storage);
    // The readable image of the kind under test is added first, so the view picks it when it
    // opens.
    mitk::DataNode* good = c.peaks ? AddPeaks() : AddMask();
    if (c.peaks)
      AddMask();
    else
      AddPeaks();
    mitk::DataNode* cube = AddCuboid("cube", P(6, 5, 5), 2);
    OpenView();
    Select(cube);
    ASSERT_EQ(FibersOf(ResultOf(cube)), 1000);

    mitk::DataNode* bad = nullptr;
    if (c.peaks)
    {
      bad = AddPeaks("broken");
      bad->SetData(c.image());
    }
    else
    {
      // Added with binary false, like AddMask.
      mitk::DataNode::Pointer node = Node("broken", c.image());
      node->SetBoolProperty("binary", false);
      bad = Add(node);
    }
    QmitkDataStorageComboBox* box =
      c.peaks ? m_View->m_Controls.cboMaximaImage : m_View->m_Controls.cboTrackingMaskImage;
    // The second pass shows that choosing the bad image again, after a readable one, reports
    // again.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
      SCOPED_TRACE(attempt == 0 ? "chosen" : "chosen again");
      QString message;
      {
        QmitkTesting::ModalScript script({ReadMessageBox(&message)});
        // The message box opens during this call; the script records its text and closes it.
        box->SetSelectedNode(bad);
      }
      EXPECT_TRUE(message.startsWith("Axonel: ")) << message.toStdString();
      EXPECT_TRUE(message.contains("\"broken\"")) << message.toStdString();
      EXPECT_TRUE(message.contains(c.reason)) << message.toStdString();
      EXPECT_FALSE(Table()->isEnabled());
      EXPECT_TRUE(Results().empty());
      EXPECT_TRUE(m_View->m_SelectedROIs.empty());

      // A readable image tracks again.
      box->SetSelectedNode(good);
      ASSERT_TRUE(Table()->isEnabled());
      Select(cube);
      EXPECT_EQ(FibersOf(ResultOf(cube)), 1000);
    }
    CloseView();
  }
}

// An export whose folder vanishes between the file dialog and the write is reported with the path
// and the system's reason, and leaves no file.
TEST_F(RTTView, AFailedExportIsShownWithThePathAndTheReason)
{
  AddMask();
  AddPeaks();
  mitk::DataNode* cube = AddCuboid("cube", P(6, 5, 5), 2);
  OpenView();
  Select(cube);
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString folder = dir.filePath("folder");
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString path = folder + "/stats.csv";
  QString message;
  {
    QmitkTesting::ModalScript script({[&](QWidget* window) {
                                        // This step answers the file dialog and then removes the
                                        // folder, so the write that follows has no directory. The
                                        // next step reads the message box.
                                        QmitkTesting::AnswerFileDialog(nullptr, path)(window);
                                        QDir(folder).removeRecursively();
                                      },
                                      ReadMessageBox(&message)});
    m_View->m_Controls.exportFibersStatsToCSV->click();
  }
  EXPECT_FALSE(QFile::exists(path));
  EXPECT_TRUE(message.startsWith("Axonel: ")) << message.toStdString();
  EXPECT_TRUE(message.contains(path)) << message.toStdString();
  EXPECT_TRUE(message.contains("No such file or directory")) << message.toStdString();
  QSettings().clear();
}
