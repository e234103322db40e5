// Colours from an anatomy as a user gets them: open a decoy anatomy, then the anatomy
// (AXONEL_PROBE_ANATOMY, 16-bit) and the tractogram (AXONEL_PROBE_FILE) through File > Open,
// type the anatomy's name into the reference anatomy box, and click "Coloring" > "Color from
// anatomy" in the tractogram's context menu. AXONEL_PROBE_DECOY names the decoy. The report
// compares every point's colour with the jet table's entry, spread over the anatomy's level
// window, of the value of the point's voxel.
#include "ProbeSupport.h"

#include <QmitkDataStorageComboBox.h>
#include <QmitkRenderWindow.h>
#include <QmitkTestingWorkbench.h>
#include <mitkFilteredFiberBundle.h>
#include <mitkImage.h>
#include <mitkImageReadAccessor.h>
#include <mitkLevelWindowProperty.h>
#include <mitkLookupTable.h>
#include <mitkLookupTableProperty.h>
#include <mitkNodePredicateDataType.h>

#include <QAction>
#include <QFileInfo>
#include <QMainWindow>
#include <QTest>

#include <vtkLookupTable.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkUnsignedCharArray.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

namespace
{
  using Rgba = std::array<int, 4>;

  // Turns a colour into "r,g,b,a" text for the mismatch line and the list of colours outside the
  // anatomy.
  QString Text(const Rgba& c) { return QString("%1,%2,%3,%4").arg(c[0]).arg(c[1]).arg(c[2]).arg(c[3]); }

  // The jet entry the anatomy coding gives a voxel value: the table's colours spread over the
  // level window, in single precision.
  Rgba Expected(vtkLookupTable* jet, double lower, double upper, float value)
  {
    const int colors = static_cast<int>(jet->GetNumberOfTableValues());
    // A window of zero or negative width gives a scale of 0, so every value lands on the same t of
    // 0.5 and thus on entry 0.
    const float scale = upper - lower > 0 ? static_cast<float>(colors / (upper - lower)) : 0.0f;
    const float offset = static_cast<float>(0.5 - lower * scale);
    // t works out as (value - lower) * scale + 0.5. For example, with 256 colours and a window of
    // 0..1000, scale is 0.256, and a value of 500 gives 128.5, so entry 128.
    const float t = value * scale + offset;
    // Values below the window give a t under zero, and values above it give a t past the last
    // entry; the clamp pins them to the first and last entries.
    const int index = std::clamp(static_cast<int>(t), 0, colors - 1);
    // The lookup table's pointer for an index addresses that entry's four RGBA bytes.
    const unsigned char* entry = jet->GetPointer(index);
    return {entry[0], entry[1], entry[2], entry[3]};
  }

  void Play(probe::Run& run)
  {
    const QString decoyFile = qEnvironmentVariable("AXONEL_PROBE_DECOY");
    const QString anatomyFile = qEnvironmentVariable("AXONEL_PROBE_ANATOMY");
    const QString tractogramFile = qEnvironmentVariable("AXONEL_PROBE_FILE");
    const QmitkTesting::WorkbenchPage page;
    const mitk::DataStorage::Pointer storage = page.GetDataStorage();
    // The decoy is opened first so the storage holds another image, and the name typed into the
    // box must pick out the anatomy.
    if (!probe::OpenFile(run, decoyFile) || !probe::OpenFile(run, anatomyFile) || !probe::OpenFile(run, tractogramFile))
      return run.write("error", "no File > Open action");
    // The node is found by the file's base name, which drops everything after the first dot, so
    // "t1.nii.gz" is looked up as "t1".
    const QString anatomyName = QFileInfo(anatomyFile).baseName();
    const mitk::DataNode::Pointer anatomy = storage->GetNamedNode(anatomyName.toStdString());
    const mitk::DataNode::Pointer bundleNode =
      storage->GetNode(mitk::NodePredicateDataType::New("FilteredFiberBundle").GetPointer());
    auto* bundle = bundleNode ? dynamic_cast<mitk::FilteredFiberBundle*>(bundleNode->GetData()) : nullptr;
    const auto* image = anatomy ? dynamic_cast<const mitk::Image*>(anatomy->GetData()) : nullptr;
    if (!image || !bundle)
      return run.write("error", "the anatomy or the tractogram did not open");
    auto* table = dynamic_cast<mitk::LookupTableProperty*>(anatomy->GetProperty("LookupTable"));
    run.write("anatomy_lookup_table", table ? QString::fromStdString(table->GetValueAsString()) : "none");

    // The reference anatomy, typed into its box.
    auto* box = run.window->findChild<QmitkDataStorageComboBox*>("cboAnatImage");
    if (!box)
      return run.write("error", "no reference anatomy box in the analysis view");
    box->setFocus();
    // The keys go to the focused combo box as a user's typing would, and the pause lets it settle
    // before its current text is reported.
    QTest::keyClicks(box, anatomyName);
    probe::Wait(300);
    run.write("reference_anatomy", box->currentText());

    QmitkRenderWindow* window3D = probe::RenderWindow(run.window, "stdmulti.widget3");
    // The frame before colouring is kept for the pixel comparison below; without a 3D window both
    // sides stay empty.
    const QImage before = window3D ? window3D->grabFramebuffer() : QImage();
    {
      // A refusal is told in a message box.
      QmitkTesting::MessageBoxAnswerer answerer;
      if (!page.RunContextMenuEntry({bundleNode}, "Color from anatomy"))
        return run.write("error", "no \"Color from anatomy\" entry on the tractogram");
      probe::Wait(500);
      for (const std::string& text : answerer.Texts())
        run.write("message", QString::fromStdString(text));
    }
    if (window3D)
    {
      const QImage after = window3D->grabFramebuffer();
      int changed = 0;
      // Only the overlap of the two frames is compared, in case their sizes differ, and each
      // differing pixel counts once.
      for (int y = 0; y < std::min(before.height(), after.height()); ++y)
        for (int x = 0; x < std::min(before.width(), after.width()); ++x)
          changed += before.pixel(x, y) != after.pixel(x, y) ? 1 : 0;
      run.write("window3d_changed_pixels", changed);
    }
    run.write("coloring", static_cast<int>(bundle->m_Coloring));

    // The voxels are read below as short, so any other component type ends the scenario.
    if (image->GetPixelType().GetComponentType() != itk::CommonEnums::IOComponent::SHORT)
      return run.write("error", "the anatomy is not a 16-bit image");
    auto* levelWindow = dynamic_cast<mitk::LevelWindowProperty*>(anatomy->GetProperty("levelwindow"));
    if (!levelWindow)
      return run.write("error", "the anatomy has no level window");
    const double lower = levelWindow->GetLevelWindow().GetLowerWindowBound();
    const double upper = levelWindow->GetLevelWindow().GetUpperWindowBound();
    run.write("level_window", QString("%1 %2").arg(lower).arg(upper));
    auto jet = mitk::LookupTable::New();
    jet->SetType(mitk::LookupTable::JET);

    // Only the first time step's volume is read.
    const mitk::ImageReadAccessor access(image, image->GetVolumeData(0));
    const auto* voxels = static_cast<const short*>(access.GetData());
    const mitk::BaseGeometry* geometry = image->GetGeometry(0);
    vtkPoints* points = bundle->GetFiberPolyData()->GetPoints();
    vtkUnsignedCharArray* colors = bundle->GetFiberColors();
    // Each point's colour is read as four bytes at 4 * p, so the tuple count must equal the point
    // count to stay in range.
    if (!points || !colors || colors->GetNumberOfTuples() != points->GetNumberOfPoints())
      return run.write("error", "the bundle has no colour per point");
    int inside = 0, outside = 0, asExpected = 0;
    bool told = false;
    std::set<int> values;
    std::set<Rgba> insideColors, outsideColors;
    for (vtkIdType p = 0; p < points->GetNumberOfPoints(); ++p)
    {
      mitk::Point3D world(points->GetPoint(p));
      const unsigned char* c = colors->GetPointer(4 * p);
      const Rgba shown = {c[0], c[1], c[2], c[3]};
      // A point outside the image is expected to be opaque black.
      Rgba expected = {0, 0, 0, 255};
      if (geometry->IsInside(world))
      {
        mitk::Point3D index;
        geometry->WorldToIndex(world, index);
        // The index is rounded to the nearest voxel and folded from z down into x + dimX * (y +
        // dimY * z). With dims 10×10×10, the index (2.4, 3.6, 1.0) rounds to (2, 4, 1) and gives
        // ((1) * 10 + 4) * 10 + 2 = 142.
        std::size_t linear = 0;
        for (int axis = 2; axis >= 0; --axis)
          linear = linear * image->GetDimension(axis) + static_cast<std::size_t>(std::floor(index[axis] + 0.5));
        const short value = voxels[linear];
        // The set counts distinct voxel values under the points, which shows whether the check
        // covered more than one colour.
        values.insert(value);
        expected = Expected(jet->GetVtkLookupTable(), lower, upper, value);
        insideColors.insert(shown);
        ++inside;
      }
      else
      {
        outsideColors.insert(shown);
        ++outside;
      }
      if (shown == expected)
        ++asExpected;
      else if (!told)
      {
        told = true;
        run.write("first_unexpected", QString("point %1: %2 instead of %3").arg(p).arg(Text(shown), Text(expected)));
      }
    }
    run.write("points", static_cast<qlonglong>(points->GetNumberOfPoints()));
    run.write("points_inside", inside);
    run.write("points_outside", outside);
    run.write("points_as_expected", asExpected);
    run.write("voxel_values_under_points", static_cast<int>(values.size()));
    run.write("colors_inside", static_cast<int>(insideColors.size()));
    // Colours outside the anatomy are listed in the set's sorted order, joined by spaces.
    QStringList outsideText;
    for (const Rgba& color : outsideColors)
      outsideText << Text(color);
    run.write("colors_outside", outsideText.join(' '));
  }

  [[maybe_unused]] const bool registered = probe::AddScenario("anatomy-colors", &Play);
}
