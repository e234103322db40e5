// Every context-menu entry of every plug-in, clicked in the data manager's real menu as a user
// does, on what a user has loaded: a tractogram (AXONEL_PROBE_FILE), three anatomies of one
// grid (AXONEL_PROBE_ANATOMIES, separated by ';'; the first is the reference) and a peaks image
// (AXONEL_PROBE_PEAKS). Files the entries save go to AXONEL_PROBE_WORKDIR. Each entry's line in
// the report says whether the menu offered it; dialogs are answered as a user would (files
// chosen, regions ticked, defaults accepted), and message boxes are reported and closed. The
// program must survive the whole walk.
#include "ProbeSupport.h"

#include <OrvekActiveROIsDialogBox.h>
#include <QmitkDataStorageComboBox.h>
#include <QmitkTestingWorkbench.h>
#include <mitkFilteredFiberBundle.h>
#include <mitkIDataStorageService.h>
#include <mitkImage.h>
#include <mitkNodePredicateDataType.h>
#include <mitkNodePredicateProperty.h>
#include <mitkStringProperty.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTextStream>

#include <functional>
#include <memory>

namespace
{
  // The default data storage of the workbench. Each helper below asks it anew, so nodes that an
  // entry adds or removes are seen by the next lookup.
  mitk::DataStorage::Pointer Storage()
  {
    return mitk::IDataStorageService::GetInstance()->GetDefaultDataStorage();
  }

  // First node whose string property `key` equals `value`. When none matches, the null pointer
  // makes entry() report "node missing".
  mitk::DataNode::Pointer ByProperty(const char* key, const char* value)
  {
    return Storage()->GetNode(mitk::NodePredicateProperty::New(key, mitk::StringProperty::New(value)).GetPointer());
  }

  // First node whose data has the type name `type`, such as "Cuboid" or "FilteredFiberBundle".
  mitk::DataNode::Pointer ByType(const char* type)
  {
    return Storage()->GetNode(mitk::NodePredicateDataType::New(type).GetPointer());
  }

  // Node with that exact name. The name is converted to a std::string for the storage.
  mitk::DataNode::Pointer Named(const QString& name)
  {
    return Storage()->GetNamedNode(name.toStdString());
  }

  // Answers what the entries open, every 20 ms, as a user would.
  class UserAnswers : public QObject
  {
  public:
    // Polling starts at construction and stops when the object is destroyed. Dialogs are therefore
    // answered only while `answers` in Play() is alive.
    UserAnswers(probe::Run& run, QString saveFolder, QString valuesFile)
      : m_Run(run), m_SaveFolder(std::move(saveFolder)), m_ValuesFile(std::move(valuesFile))
    {
      connect(&m_Timer, &QTimer::timeout, this, &UserAnswers::Poll);
      m_Timer.start(20);
    }

    // What was answered since the last call, joined.
    QString Take()
    {
      const QString answered = m_Answered.join(", ");
      m_Answered.clear();
      return answered;
    }

    // Whether a progress bar was seen on the main window since the last call.
    bool TakeProgressSeen()
    {
      const bool seen = m_ProgressSeen;
      m_ProgressSeen = false;
      return seen;
    }

  private:
    // Runs every 20 ms. It records whether a progress bar is shown and reports an error if a menu
    // is still open during progress. It then schedules an answer for a modal window not already
    // being answered.
    void Poll()
    {
      const bool progress = probe::ProgressShown(m_Run.window);
      m_ProgressSeen = m_ProgressSeen || progress;
      if (progress && probe::ShownMenu())
        m_Run.write("error", "a menu is still shown while an entry works");
      QWidget* modal = QApplication::activeModalWidget();
      // m_Answering is a QPointer, so it turns null once the answered window is deleted. A later
      // window is then answered even if it reuses the address, while one that stays open is not
      // answered twice.
      if (!modal || !modal->isVisible() || m_Answering == modal)
        return;
      m_Answering = modal;
      // From a timer of its own: what the window opens in turn is answered by the next poll.
      QTimer::singleShot(0, this, [this, window = QPointer<QWidget>(modal)] {
        if (window && window->isVisible())
          Answer(window);
      });
    }

    // File dialogs and message boxes are also QDialogs, so they must be matched before the generic
    // QDialog branch. Otherwise they would be accepted without a path or without being reported.
    void Answer(QWidget* modal)
    {
      if (auto* dialog = qobject_cast<QFileDialog*>(modal))
      {
        const bool save = dialog->acceptMode() == QFileDialog::AcceptSave;
        // Each save dialog gets a new numbered file: the first save writes saved-1.trk in the work
        // folder, the second saved-2.trk. Every open dialog gets the values file.
        const QString path = save ? m_SaveFolder + QString("/saved-%1.trk").arg(++m_Saved) : m_ValuesFile;
        m_Answered << (save ? "save dialog" : "open dialog");
        QmitkTesting::ChooseInFileDialog(dialog, path);
      }
      else if (auto* box = qobject_cast<QMessageBox*>(modal))
      {
        m_Answered << "message";
        m_Run.write("message", box->windowTitle() + ": " + box->text().simplified());
        // The default button is clicked so the box closes the way Return would close it. A box
        // with no default button is accepted instead.
        if (QAbstractButton* button = box->defaultButton())
          button->click();
        else
          box->accept();
      }
      else if (auto* regions = dynamic_cast<Orvek::Fiber::ActiveROIsDialogBox*>(modal))
      {
        m_Answered << "regions dialog";
        // Every region line with an active box gets it ticked. Then "Confirm" is clicked, or the
        // dialog is accepted if there is no such button.
        for (auto& [node, line] : regions->GetUILines())
          if (line.m_Active)
            line.m_Active->setChecked(true);
        for (QPushButton* button : regions->findChildren<QPushButton*>())
          if (button->text() == "Confirm")
            return button->click();
        regions->accept();
      }
      else if (auto* dialog = qobject_cast<QDialog*>(modal))
      {
        // Other dialogs are reported by their Qt class name.
        m_Answered << QString::fromLatin1(modal->metaObject()->className());
        // A name asked for is typed, and OK clicked, as a user does (OK may wait for the name).
        if (auto* name = dialog->findChild<QLineEdit*>("EditName"))
        {
          name->setFocus();
          // The same text is typed into any dialog that has an "EditName" field.
          QTest::keyClicks(name, "sequence");
          if (auto* buttons = dialog->findChild<QDialogButtonBox*>())
            if (QPushButton* ok = buttons->button(QDialogButtonBox::Ok); ok && ok->isEnabled())
              return QTest::mouseClick(ok, Qt::LeftButton);
        }
        // Reached when there is no name field, no button box, or OK is still disabled.
        dialog->accept();
      }
    }

    probe::Run& m_Run;
    QString m_SaveFolder;
    QString m_ValuesFile;
    // Counts save dialogs, giving each saved file a distinct number.
    int m_Saved = 0;
    QStringList m_Answered;
    QPointer<QWidget> m_Answering;
    bool m_ProgressSeen = false;
    QTimer m_Timer;
  };

  // One value per streamline, for "Load colors from text file...".
  QString WriteValues(const QString& folder, const mitk::DataNode* bundle)
  {
    // Writes i % 100 for streamline i, so streamline 250 gets 50. An empty path is returned when
    // the node holds no fiber bundle or the file cannot be opened, and open dialogs then get that
    // empty path.
    const QString path = folder + "/values.txt";
    const auto* fibers = dynamic_cast<const mitk::FiberBundle*>(bundle->GetData());
    QFile file(path);
    if (!fibers || !file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
      return QString();
    QTextStream out(&file);
    for (long long i = 0; i < fibers->GetNumFibers(); ++i)
      out << (i % 100) << '\n';
    return path;
  }

  void Play(probe::Run& run)
  {
    const QString tractogram = qEnvironmentVariable("AXONEL_PROBE_FILE");
    // Empty pieces are dropped, so "a;;b;c" still counts as three anatomies.
    const QStringList anatomies = qEnvironmentVariable("AXONEL_PROBE_ANATOMIES").split(';', Qt::SkipEmptyParts);
    const QString peaksFile = qEnvironmentVariable("AXONEL_PROBE_PEAKS");
    const QString folder = qEnvironmentVariable("AXONEL_PROBE_WORKDIR");
    if (anatomies.size() != 3 || tractogram.isEmpty() || peaksFile.isEmpty() || folder.isEmpty())
      return run.write("error", "entries: the tractogram, three anatomies, the peaks and a folder are needed");
    QDir().mkpath(folder);
    QStringList all = anatomies;
    all << peaksFile << tractogram;
    // Every file must sit in the folder of the first anatomy, which is checked by comparing
    // absolute directory paths.
    for (const QString& path : all)
      if (QFileInfo(path).absolutePath() != QFileInfo(all.front()).absolutePath())
        return run.write("error", "entries: the files must share one folder");
    if (!probe::OpenFiles(run, all))
      return run.write("error", "no File > Open action");
    // Gives the opened files time to appear in the data storage before they are looked up.
    probe::Wait(500);

    const mitk::DataNode::Pointer bundle = ByType("FilteredFiberBundle");
    // Node names are the file name up to its first dot. For example, "t1.nii.gz" has the complete
    // base name "t1.nii" and becomes "t1"; the peaks file likewise becomes "peaks".
    const mitk::DataNode::Pointer anatomy = Named(QFileInfo(anatomies[0]).completeBaseName().section('.', 0, 0));
    const mitk::DataNode::Pointer peaks = Named(QFileInfo(peaksFile).fileName().section('.', 0, 0));
    if (!bundle || !anatomy || !peaks)
      return run.write("error", "entries: the files did not open");
    auto* box = run.window->findChild<QmitkDataStorageComboBox*>("cboAnatImage");
    if (!box)
      return run.write("error", "no reference anatomy box in the analysis view");
    // Selecting the first anatomy as the reference is needed for entries such as "Color from
    // anatomy".
    box->SetSelectedNode(anatomy);
    // AXONEL_PROBE_SHOW_ALL=1: every streamline is visible, as after a click on "Show all streamlines".
    if (qEnvironmentVariable("AXONEL_PROBE_SHOW_ALL") == "1")
      if (auto* showAll = run.window->findChild<QCheckBox*>("chkShowAll"); showAll && !showAll->isChecked())
        QTest::mouseClick(showAll, Qt::LeftButton, Qt::NoModifier, QPoint(8, showAll->height() / 2));
    probe::Wait(200);
    // Reports how many streamlines are visible before any entry runs.
    run.write("visible_fibers", static_cast<qulonglong>(
                                  dynamic_cast<mitk::FilteredFiberBundle*>(bundle->GetData())->m_VisibleFibers.size()));

    // The values file is written before the walk, so "Load colors from text file..." can choose
    // it.
    UserAnswers answers(run, folder, WriteValues(folder, bundle));
    QStringList notOffered;
    int ran = 0;
    const QmitkTesting::WorkbenchPage page;
    // Clicks the entry on the nodes; each entry's line tells what was answered.
    auto entry = [&](const QString& label, const QList<mitk::DataNode::Pointer>& nodes, const QString& key) {
      for (const auto& node : nodes)
        if (!node || !Storage()->Exists(node))
        {
          notOffered << key;
          return run.write("entry." + key, "node missing");
        }
      const qint64 start = probe::Now();
      if (!page.RunContextMenuEntry(nodes, label))
      {
        notOffered << key;
        return run.write("entry." + key, "not offered");
      }
      run.write("time_ms." + key, probe::Now() - start);
      probe::Wait(100);
      ++ran;
      const QString answered = answers.Take();
      run.write("entry." + key, answered.isEmpty() ? QString("ran") : "ran (" + answered + ")");
    };
    // Category group nodes, such as "Tracts" or "ROIs", whose menus act on all their children.
    auto category = [](const char* name) { return ByProperty("CategoryGroup", name); };

    // First what works on every shown streamline, then the regions and tract groups that
    // narrow them.
    for (const auto& [target, name] : {std::pair{category("Tracts"), "tracts"}, std::pair{bundle, "bundle"}})
    {
      entry("Local Coloring", {target}, QString("local_coloring_") + name);
      entry("Uniform Coloring...", {target}, QString("uniform_coloring_") + name);
      entry("Endpoint Coloring", {target}, QString("endpoint_coloring_") + name);
      entry("Color from anatomy", {target}, QString("color_from_anatomy_") + name);
      entry("Shuffle coloring", {target}, QString("shuffle_coloring_") + name);
    }
    entry("Load colors from text file...", {bundle}, "load_colors");
    entry("Save visible fibers to file(s)...", {bundle}, "save_bundle");
    entry("Save all visible fibers to file...", {category("Tracts")}, "save_tracts");
    for (const auto& [target, name] : {std::pair{bundle, "bundle"}, std::pair{category("Tracts"), "tracts"}})
      for (const auto& [label, key] :
           {std::pair{"Binary image", "binary_image_"}, std::pair{"Density image", "density_image_"}})
      {
        // Clears the flag, so the progress line reflects only this entry. For example,
        // "progress.density_image_tracts" is 1 if a progress bar appeared during that entry.
        answers.TakeProgressSeen();
        entry(label, {target}, key + QString(name));
        run.write("progress." + QString(key) + name, answers.TakeProgressSeen() ? 1 : 0);
      }
    entry("Mirror fibers Inf-Sup", {bundle}, "mirror_inf_sup");
    entry("Mirror fibers Left-Right", {bundle}, "mirror_left_right");
    entry("Mirror fibers Ant-Post", {bundle}, "mirror_ant_post");
    entry("Shuffle streamlines", {bundle}, "shuffle_streamlines");
    entry("Toggle 2D fibers mappers", {bundle}, "toggle_2d");
    // The same entry runs twice so the 2D mapper state ends as it began. The peaks toggle below
    // does the same.
    entry("Toggle 2D fibers mappers", {bundle}, "toggle_2d_back");
    entry("Create selection cuboid", {category("ROIs")}, "create_cuboid");
    entry("Create selection ellipsoid", {category("ROIs")}, "create_ellipsoid");
    // Looked up after the create entries, so these are null if those entries did not run. Later
    // entries on them then report "node missing".
    const mitk::DataNode::Pointer cuboid = ByType("Cuboid");
    const mitk::DataNode::Pointer ellipsoid = ByType("Ellipsoid");
    entry("Create new tract group...", {bundle}, "create_tract_group");
    const mitk::DataNode::Pointer group = ByProperty("group_name", "TractGroup");
    entry("Edit active ROIs", {group}, "edit_active_rois");
    entry("Duplicate Tracts Group", {group}, "duplicate_tract_group");
    entry("Save visible fibers to file...", {group}, "save_tract_group");
    entry("Create mask from Selection Object", {cuboid}, "mask_from_selection_object");
    entry("Locate", {cuboid}, "locate");
    entry("Shuffle masks coloring", {category("ROIs")}, "shuffle_masks_coloring");
    entry("Shuffle all ROIs coloring", {category("ROIs")}, "shuffle_all_rois_coloring");
    entry("Shuffle coloring", {cuboid}, "shuffle_region_coloring");
    // Made by the earlier "Binary image" entries, which is why the conversions come after them.
    const mitk::DataNode::Pointer binaryMap = Named("Binary Map");
    entry("Convert to Multi-Label Segmentation", {binaryMap}, "convert_to_multi_label");
    entry("Convert to binary ROI", {ByType("MultiLabelSegmentation")}, "convert_to_binary_roi");
    entry("Toggle peaks image", {peaks}, "toggle_peaks");
    entry("Toggle peaks image", {peaks}, "toggle_peaks_back");
    QList<mitk::DataNode::Pointer> volumes;
    // Volumes keep the order of AXONEL_PROBE_ANATOMIES, so the first is the reference.
    for (const QString& path : anatomies)
      volumes << Named(QFileInfo(path).completeBaseName().section('.', 0, 0));
    entry("Create 4D sequence...", volumes, "create_4d_sequence");
    mitk::DataNode::Pointer sequence;
    // The sequence is the last 4D image in storage other than the peaks. If none exists it stays
    // null, "sequence_name" is empty and "Toggle RGB view" reports "node missing".
    const mitk::DataStorage::SetOfObjects::ConstPointer nodes = Storage()->GetAll();
    for (const auto& node : *nodes)
      if (auto* image = dynamic_cast<mitk::Image*>(node->GetData());
          image && image->GetDimension() == 4 && node != peaks)
        sequence = node;
    run.write("sequence_name", sequence ? QString::fromStdString(sequence->GetName()) : QString());
    entry("Toggle RGB view", {sequence}, "toggle_rgb_view");
    // The last anatomy is the one reloaded.
    entry("Reload from disk", {volumes.back()}, "reload_from_disk");
    // The tract group is looked up anew, after the duplicate, rather than reusing `group`.
    entry("Remove", {ByProperty("group_name", "TractGroup")}, "remove_tract_group");
    entry("Remove", {ellipsoid}, "remove_region");
    // The bundle is removed last, because every earlier entry relies on it.
    entry("Remove", {bundle}, "remove_bundle");

    // Summary lines: the number of entries that ran, the space-separated keys not offered or
    // missing, and the node count after the removals.
    run.write("entries_run", ran);
    run.write("entries_not_offered", notOffered.join(' '));
    run.write("nodes_at_end", static_cast<qulonglong>(Storage()->GetAll()->Size()));
    probe::Wait(300);
  }

  // Registers Play under "entries" during static initialization.
  [[maybe_unused]] const bool registered = probe::AddScenario("entries", &Play);
}
