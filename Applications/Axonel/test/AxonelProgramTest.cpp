#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <QImage>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTextStream>

#include <gtest/gtest.h>
#include <mitkTestingChildProcess.h>
#include <mitkTestingFileAccess.h>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <iostream>

namespace
{
  const QString BinaryDir = AXONEL_TEST_BINARY_DIR;

  // Stacks of every thread of a stalled process, when gdb is at hand.
  std::string ThreadStacks(qint64 pid)
  {
    const QString gdb = "/usr/bin/gdb";
    if (!QFile::exists(gdb))
      return "(no gdb: stacks not taken)";
    QProcess debugger;
    debugger.setProcessChannelMode(QProcess::MergedChannels);
    debugger.start(gdb, {"-p", QString::number(pid), "-batch", "-nx", "-ex", "set pagination off", "-ex",
                         "thread apply all bt"});
    if (!debugger.waitForFinished(60000))
      debugger.kill();
    return debugger.readAll().toStdString();
  }

  QMap<QString, QString> ReadReport(const QString& path)
  {
    QMap<QString, QString> values;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
      return values;
    QTextStream in(&file);
    while (!in.atEnd())
    {
      const QString line = in.readLine();
      const int equals = line.indexOf('=');
      if (equals > 0)
        values.insert(line.left(equals), line.mid(equals + 1));
    }
    return values;
  }

  // Runs the program with the probe plug-in; the probe opens `file` (when given) through
  // File > Open and writes its findings to the returned report.
  QMap<QString, QString> RunProgram(const QString& name, const QString& file, int* exitCode,
                                    const QMap<QString, QString>& extra = {})
  {
    const QString report = BinaryDir + "/" + name + ".report";
    const QString screenshot = BinaryDir + "/" + name + ".png";
    QFile::remove(report);
    QFile::remove(screenshot);
    // Every run starts from fresh settings: a run must not open the views another run left open.
    const QString settings = BinaryDir + "/" + name + ".config";
    QDir(settings).removeRecursively();
    QDir().mkpath(settings);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("QT_QPA_PLATFORM");
    environment.insert("XDG_CONFIG_HOME", settings);
    environment.insert("AXONEL_PROBE_REPORT", report);
    environment.insert("AXONEL_PROBE_SCREENSHOT", screenshot);
    if (!file.isEmpty())
      environment.insert("AXONEL_PROBE_FILE", file);
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
      environment.insert(it.key(), it.value());
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(AXONEL_PROGRAM, {QString("--BlueBerry.plugin_dirs=%1;%2").arg(AXONEL_PLUGIN_DIR, AXONEL_PROBE_PLUGIN_DIR)});
    if (!program.waitForFinished(180000))
    {
      const std::string stacks = ThreadStacks(program.processId());
      program.kill();
      program.waitForFinished();
      QFile partial(report);
      partial.open(QIODevice::ReadOnly | QIODevice::Text);
      ADD_FAILURE() << "the program did not finish; its report so far:\n"
                    << partial.readAll().toStdString() << "its threads:\n" << stacks;
    }
    *exitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    return ReadReport(report);
  }

  // An anatomy on the grid of WriteTrk's header (145 x 174 x 145 voxels of 1.25 mm), written by
  // another tool.
  QString WriteAnatomy(const QString& name)
  {
    const QString path = BinaryDir + "/" + name;
    QFile::remove(path);
    const int result = QProcess::execute(
      "/usr/bin/python3",
      {"-c",
       "import sys, numpy, nibabel\n"
       "affine = numpy.diag([1.25, 1.25, 1.25, 1.0]); affine[:3, 3] = [-90.0, -126.0, -72.0]\n"
       "data = numpy.zeros((145, 174, 145), dtype=numpy.uint8); data[10:135, 10:164, 10:135] = 100\n"
       "nibabel.save(nibabel.Nifti1Image(data, affine), sys.argv[1])",
       path});
    EXPECT_EQ(result, 0) << "nibabel could not write " << path.toStdString();
    return path;
  }

  // The names of a project's entries, as another tool lists them, sorted.
  QStringList ProjectEntries(const QString& project)
  {
    QProcess entries;
    entries.start("/usr/bin/python3",
                  {"-c", "import sys, zipfile; print(' '.join(sorted(zipfile.ZipFile(sys.argv[1]).namelist())))", project});
    EXPECT_TRUE(entries.waitForFinished(60000)) << "python did not list " << project.toStdString();
    return QString(entries.readAllStandardOutput()).trimmed().split(' ');
  }

  // A file standing for a project saved earlier, which a save replaces.
  bool WriteEarlierProject(const QString& path)
  {
    QFile earlier(path);
    return earlier.open(QIODevice::WriteOnly) && earlier.write("the earlier project") > 0;
  }

  QString WriteTrk(const QString& name, int count, int points)
  {
    const QString path = BinaryDir + "/" + name;
    QFile::remove(path);
    const int result = QProcess::execute("/usr/bin/python3", {QString(AXONEL_TEST_SOURCE_DIR) + "/write_trk.py", path,
                                                              QString::number(count), QString::number(points)});
    EXPECT_EQ(result, 0) << "nibabel could not write " << path.toStdString();
    return path;
  }
}

TEST(AxonelProgram, OpensATrackVisFileFromTheFileMenuAndShowsItsFibersIn3D)
{
  const QString trk = WriteTrk("program-e2e.trk", 300, 40);
  int exitCode = -1;
  const QMap<QString, QString> report = RunProgram("program-e2e", trk, &exitCode);

  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(report.value("error"), "");
  EXPECT_TRUE(report.contains("window_shown_ms"));
  EXPECT_EQ(report.value("message"), "") << "the open failed";
  EXPECT_EQ(report.value("nodes_added"), "4") << "the file and the three category nodes it is filed under";
  EXPECT_EQ(report.value("render_windows"), "4");
  EXPECT_EQ(report.value("windows_with_first_frame"), "4");
  EXPECT_EQ(report.value("fiber_pixels_before").toInt(), 0);
  // The 3D window's share of the main window follows the views' panels and the style sheet
  // (about 130 x 340 pixels with the light style and the fiber analysis view).
  EXPECT_GT(report.value("fiber_pixels_after").toInt(), 1000);
  EXPECT_EQ(report.value("screenshot_saved"), "1");
  EXPECT_EQ(report.value("quit_question"), "Are you sure you want to exit?");
  EXPECT_EQ(report.value("done"), "1");
  const QImage screenshot(BinaryDir + "/program-e2e.png");
  EXPECT_GT(screenshot.width(), 400);
}

TEST(AxonelProgram, ADamagedTrackVisFileIsRefusedWithAMessageAndAddsNothing)
{
  const QString damaged = BinaryDir + "/program-damaged.trk";
  QFile file(damaged);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  QByteArray header(1000, '\0');
  header.replace(0, 6, QByteArray("TRACK\0", 6));
  header.replace(12, 6, QByteArray("\xff\xff\xff\xff\0\0", 6)); // dimension x: -1
  file.write(header);
  file.close();

  int exitCode = -1;
  const QMap<QString, QString> report = RunProgram("program-damaged", damaged, &exitCode);
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(report.value("error"), "");
  EXPECT_FALSE(report.value("message").isEmpty());
  EXPECT_EQ(report.value("nodes_added"), "0");
  EXPECT_EQ(report.value("done"), "1");
}

TEST(AxonelProgram, AUserFiltersFibersWithADraggedRegionAndSavesWhatIsVisible)
{
  const QString trk = WriteTrk("program-analysis.trk", 3000, 40);
  const QString saved = BinaryDir + "/program-analysis-saved.trk";
  QFile::remove(saved);
  int exitCode = -1;
  const QMap<QString, QString> report = RunProgram(
    "program-analysis", trk, &exitCode, {{"AXONEL_PROBE_SCENARIO", "analysis"}, {"AXONEL_PROBE_SAVE", saved}});

  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(report.value("error"), "");
  EXPECT_EQ(report.value("message"), "");
  EXPECT_EQ(report.value("filed_under"), "Tracts");
  EXPECT_EQ(report.value("cuboid"), "Selection Cube  01");
  EXPECT_EQ(report.value("tract_group_dialog"), "1");
  EXPECT_NEAR(report.value("cuboid_moved_mm").toDouble(), 25.0, 1.0);
  const int before = report.value("visible_before_drag").toInt();
  const int after = report.value("visible_after_drag").toInt();
  EXPECT_GT(before, 0);
  EXPECT_GT(after, 0);
  EXPECT_NE(before, after) << "the drag changed which fibers the group shows";
  EXPECT_NE(report.value("fiber_pixels_before_drag"), report.value("fiber_pixels_after_drag"));
  EXPECT_EQ(report.value("saved"), "1");
  EXPECT_EQ(report.value("screenshot_saved"), "1");
  EXPECT_EQ(report.value("done"), "1");

  // Another tool reads as many streamlines as the statistics showed.
  QProcess nibabel;
  nibabel.start("/usr/bin/python3",
                {"-c", "import sys, nibabel; print(len(nibabel.streamlines.load(sys.argv[1]).streamlines))", saved});
  ASSERT_TRUE(nibabel.waitForFinished(60000));
  EXPECT_EQ(nibabel.exitCode(), 0) << nibabel.readAllStandardError().toStdString();
  EXPECT_EQ(QString(nibabel.readAllStandardOutput()).trimmed().toInt(), after);
}

// A project of a tractogram, a selection cuboid and a tract group, saved with File > Save
// Project... and opened in a new start with File > Open Project...: neither brings up a message
// box, and the new start shows the same session and filters the same way.
TEST(AxonelProgram, AProjectSavedFromTheFileMenuOpensInANewStartAsItWasSaved)
{
  const QString trk = WriteTrk("program-project.trk", 3000, 40);
  const QString project = BinaryDir + "/program-project.mitk";
  QFile::remove(project);
  int exitCode = -1;
  const QMap<QString, QString> saved =
    RunProgram("program-project-save", trk, &exitCode,
               {{"AXONEL_PROBE_SCENARIO", "project-save"}, {"AXONEL_PROBE_PROJECT", project}});
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(saved.value("message"), "") << "the tractogram was not opened";
  EXPECT_EQ(saved.value("error"), "");
  EXPECT_EQ(saved.value("done"), "1");
  ASSERT_TRUE(QFile::exists(project));

  const QMap<QString, QString> opened =
    RunProgram("program-project-open", QString(), &exitCode,
               {{"AXONEL_PROBE_SCENARIO", "project-open"}, {"AXONEL_PROBE_PROJECT", project}});
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(opened.value("error"), "");
  EXPECT_EQ(opened.value("done"), "1");

  EXPECT_EQ(saved.value("tree"),
            "Anatomies|ROIs|.Selection Cube  01|Tracts|.program-project|..NewTractGroup|...Selection Cube  01");
  EXPECT_EQ(saved.value("tract_groups"), "NewTractGroup of program-project: Selection Cube  01 -> Selection Cube  01 on");
  const int visible = saved.value("visible").toInt();
  EXPECT_GT(visible, 0);
  EXPECT_LT(visible, saved.value("total").toInt()) << "the tract group filters";
  EXPECT_NE(saved.value("visible_after_resize"), saved.value("visible")) << "widening the cuboid changes the group";
  for (const char* key : {"tree", "regions", "tract_groups", "visible", "total", "statistics", "visible_after_resize"})
    EXPECT_EQ(opened.value(key), saved.value(key)) << key;
}

// A tractogram opened from an MRtrix file without an anatomy (no header geometry for a TrackVis
// file), saved with File > Save Project... and opened in a new start with File > Open
// Project..., both clicked in the menu through the X server: no message box, the project holds
// it as a .tck file, and the new start shows the same session with the same streamlines, point
// for point. (Such a project once held no streamline file: the .trk writer refused the bundle.)
TEST(AxonelProgram, AProjectKeepsATractogramOpenedFromAnMRtrixFileWithoutAnatomy)
{
  const QString folder = BinaryDir + "/program-tck-project";
  QDir(folder).removeRecursively();
  QDir().mkpath(folder);
  const QString tck = WriteTrk("program-tck-project/tracts.tck", 3000, 40);
  const QString project = folder + "/tracts.mitk";
  int exitCode = -1;
  const QMap<QString, QString> saved =
    RunProgram("program-tck-project-save", tck, &exitCode,
               {{"AXONEL_PROBE_SCENARIO", "tractogram-project-save"}, {"AXONEL_PROBE_PROJECT", project}});
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(saved.value("error").toStdString(), "");
  EXPECT_EQ(saved.value("message").toStdString(), "");
  EXPECT_EQ(saved.value("tree").toStdString(), "Anatomies|ROIs|Tracts|.tracts");
  EXPECT_EQ(saved.value("fibers"), "3000");
  EXPECT_EQ(saved.value("points"), "120000");
  EXPECT_EQ(saved.value("done"), "1");
  ASSERT_TRUE(QFile::exists(project));

  const QStringList names = ProjectEntries(project);
  EXPECT_EQ(names.filter(QRegularExpression("^[A-Za-z0-9]{10}_tracts\\.tck$")).size(), 1) << names.join(' ').toStdString();

  const QMap<QString, QString> opened =
    RunProgram("program-tck-project-open", QString(), &exitCode,
               {{"AXONEL_PROBE_SCENARIO", "tractogram-project-open"}, {"AXONEL_PROBE_PROJECT", project}});
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(opened.value("error").toStdString(), "");
  EXPECT_EQ(opened.value("message").toStdString(), "") << "the project was saved or opened with errors";
  EXPECT_EQ(opened.value("done"), "1");
  for (const char* key : {"tree", "visible", "total", "statistics", "fibers", "points", "digest"})
    EXPECT_EQ(opened.value(key).toStdString(), saved.value(key).toStdString()) << key;
}

// An anatomy saved with File > Save Project... over a project its owner keeps from other users
// (0640, of a group other than that of new files where the test may give it one), clicked
// through the X server and answered Yes to replace it: with a temporary folder of 1,000
// characters, the project keeps its permissions and group and holds the image; with one of
// 4,000 characters, a message says why the save failed, the project stays as it was, nothing
// is left in the temporary folder and the program goes on.
TEST(AxonelProgram, SavingOverAProjectKeepsWhoMayReadItAndATemporaryFolderTooLongIsToldInAMessage)
{
  const QString folder = BinaryDir + "/program-private";
  QDir(folder).removeRecursively();
  QDir().mkpath(folder);
  const QString anatomy = WriteAnatomy("program-private/anatomy.nii.gz");
  const QString project = folder + "/private.mitk";
  ASSERT_TRUE(WriteEarlierProject(project));
  const QByteArray path = QFile::encodeName(project);
  const gid_t group = mitk::test::GroupToGive();
  ASSERT_EQ(::chown(path.constData(), static_cast<uid_t>(-1), group), 0);
  ASSERT_EQ(::chmod(path.constData(), 0640), 0);
  // A temporary folder of the length.
  const auto temporaryFolder = [&folder](std::size_t length) {
    const QString path = QString::fromStdString(mitk::test::LongFolder((folder + "/tmp").toStdString(), length).string());
    QDir().mkpath(path);
    return path;
  };
  // Qt keeps its run-time files in the temporary folder when no other is named.
  const QString runtime = folder + "/runtime";
  QDir().mkpath(runtime);
  QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  const auto save = [&](const QString& name, const QString& temporary) {
    int exitCode = -1;
    const QMap<QString, QString> report =
      RunProgram(name, anatomy, &exitCode,
                 {{"AXONEL_PROBE_SCENARIO", "tractogram-project-save"}, {"AXONEL_PROBE_PROJECT", project},
                  {"TMPDIR", temporary}, {"XDG_RUNTIME_DIR", runtime}});
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(report.value("error").toStdString(), "");
    EXPECT_EQ(report.value("done"), "1") << "the program went on after the save";
    EXPECT_TRUE(QDir(temporary).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty())
      << "left in the temporary folder";
    return report.value("message");
  };

  const QString saved = save("program-private-save", temporaryFolder(1000));
  EXPECT_TRUE(saved.startsWith("Save Project: ") && saved.contains("already exists") && !saved.contains("|"))
    << "only the question to replace it: " << saved.toStdString();
  struct stat status;
  ASSERT_EQ(::stat(path.constData(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  EXPECT_EQ(status.st_gid, group);
  const QStringList names = ProjectEntries(project);
  EXPECT_EQ(names.filter(QRegularExpression("^[A-Za-z0-9]{10}_anatomy\\.nrrd$")).size(), 1) << names.join(' ').toStdString();

  QFile kept(project);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  const QByteArray before = kept.readAll();
  kept.close();
  const QString refused = save("program-private-refused", temporaryFolder(4000));
  // The message names the project once.
  EXPECT_TRUE(refused.contains("Error saving project: Cannot save the scene \"" + project + "\": ") &&
              refused.contains("the temporary folder is 4000 characters long") && refused.count(project) == 1)
    << refused.toStdString();
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_TRUE(kept.readAll() == before) << "the project changed";
  QStringList beside = QDir(folder).entryList(QDir::Files | QDir::Hidden);
  beside.sort();
  EXPECT_EQ(beside.join(' ').toStdString(), "anatomy.nii.gz private.mitk");
}

// A project reached through a link (current.mitk, beside the user's other files, to a project in
// a folder only the user may enter) and shared with one colleague through an ACL, saved over with
// File > Save Project... clicked through the X server and answered Yes to replace it: the linked
// project holds the new session and keeps its ACL and mode, the link stays a link to it, and
// nothing of the project stands beside the link.
TEST(AxonelProgram, AProjectSavedThroughALinkGoesIntoTheLinkedFileAndKeepsWhoMayReadIt)
{
  using namespace mitk::test;
  const QString folder = BinaryDir + "/program-linked";
  QDir(folder).removeRecursively();
  ASSERT_TRUE(QDir().mkpath(folder + "/data") && QDir().mkpath(folder + "/home"));
  QFile::setPermissions(folder + "/data", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  const QString anatomy = WriteAnatomy("program-linked/anatomy.nii.gz");
  const QString project = folder + "/data/project.mitk";
  ASSERT_TRUE(WriteEarlierProject(project));
  const QByteArray path = QFile::encodeName(project);
  const std::string acl = SharedWithColleague();
  ASSERT_EQ(::setxattr(path.constData(), AccessAcl, acl.data(), acl.size(), 0), 0);
  const QString link = folder + "/home/current.mitk";
  ASSERT_TRUE(QFile::link("../data/project.mitk", link));

  int exitCode = -1;
  const QMap<QString, QString> report =
    RunProgram("program-linked-save", anatomy, &exitCode,
               {{"AXONEL_PROBE_SCENARIO", "tractogram-project-save"}, {"AXONEL_PROBE_PROJECT", link}});
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(report.value("error").toStdString(), "");
  EXPECT_EQ(report.value("done"), "1");
  const QString message = report.value("message");
  EXPECT_TRUE(message.startsWith("Save Project: ") && message.contains("current.mitk already exists") &&
              !message.contains("|"))
    << "only the question to replace it: " << message.toStdString();

  EXPECT_EQ(QFile::symLinkTarget(link), project);
  EXPECT_EQ(QFileInfo(link).symLinkTarget(), project);
  EXPECT_EQ(QDir(folder + "/home").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
            QStringList{"current.mitk"});
  EXPECT_EQ(QDir(folder + "/data").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList{"project.mitk"});
  EXPECT_EQ(AttributeOf(path.toStdString()), acl) << "the ACL was not kept";
  struct stat status;
  ASSERT_EQ(::lstat(path.constData(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  const QStringList names = ProjectEntries(project);
  EXPECT_EQ(names.filter(QRegularExpression("^[A-Za-z0-9]{10}_anatomy\\.nrrd$")).size(), 1)
    << names.join(' ').toStdString();
}

TEST(AxonelProgram, ADensityMapOfAnOpenedTractogramLiesOnTheAnatomysGrid)
{
  const QString trk = WriteTrk("program-density.trk", 300, 40);
  // The grid of the tractogram's header, written by another tool.
  const QString anatomy = WriteAnatomy("program-density-anatomy.nii");
  int exitCode = -1;
  const QMap<QString, QString> report =
    RunProgram("program-density", trk, &exitCode, {{"AXONEL_PROBE_SCENARIO", "density"}, {"AXONEL_PROBE_ANATOMY", anatomy}});

  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(report.value("error"), "");
  EXPECT_EQ(report.value("message"), "");
  EXPECT_EQ(report.value("reference_anatomy"), "1");
  EXPECT_EQ(report.value("same_grid"), "1");
  // 300 streamlines of about 50 mm, resampled every 0.125 mm: most of their points are counted.
  EXPECT_GT(report.value("covered_voxels").toInt(), 3000);
  EXPECT_GT(report.value("points_counted").toDouble(), 60000.0);
  EXPECT_EQ(report.value("map_filed_under"), "Anatomies");
  EXPECT_EQ(report.value("map_visible"), "1");
  EXPECT_EQ(report.value("done"), "1");
}

// "Binary image" and "Density image" of 100,000 shown streamlines, clicked in the real menu: the
// window shows the work at once, says it is busy, and a right click, a click on what would be
// its menu's "Remove" and keys sent through the X server to the active window while the density
// map is made change no node (they once removed the node that the new map's row had pushed under
// the pointer); neither Ctrl+O nor Ctrl+Q (keys of menu entries) nor a close asked by the title
// bar acts in the middle of the work, though the same keys act when the window is idle.
TEST(AxonelProgram, MapEntriesShowTheirWorkAtOnceAndDropWhatIsClickedMeanwhile)
{
  const QString folder = BinaryDir + "/program-maps";
  QDir(folder).removeRecursively();
  QDir().mkpath(folder);
  const QString trk = WriteTrk("program-maps/tracts.trk", 100000, 40);
  const QString anatomy = WriteAnatomy("program-maps/anatomy.nii");
  int exitCode = -1;
  const QMap<QString, QString> report =
    RunProgram("program-maps", trk, &exitCode,
               {{"AXONEL_PROBE_SCENARIO", "maps"}, {"AXONEL_PROBE_ANATOMY", anatomy}, {"AXONEL_PROBE_INPUT", "1"}});

  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(report.value("error"), "");
  EXPECT_EQ(report.value("message"), "");
  EXPECT_EQ(report.value("visible_fibers"), "100000");
  for (const char* map : {"binary", "density"})
  {
    SCOPED_TRACE(map);
    const QString key = QString(map) + ".0.";
    ASSERT_TRUE(report.contains(key + "entry_ms"));
    const int firstProgress = report.value(key + "first_progress_ms").toInt();
    EXPECT_GE(firstProgress, 0) << "no progress shown";
    EXPECT_LT(firstProgress, 500) << "the progress shows half a second after the click at the latest";
    EXPECT_EQ(report.value(key + "busy_cursor"), "1");
    EXPECT_EQ(report.value(key + "menu_with_progress"), "0");
  }
  // With the window active and idle, the keys reach it: Delete and Return the focused widget,
  // Ctrl+O opens the file dialog and Ctrl+Q asks whether to exit.
  EXPECT_EQ(report.value("idle_window_active"), "1");
  EXPECT_EQ(report.value("idle_keys_reached").toStdString(), "Del Return");
  EXPECT_EQ(report.value("idle_open_dialog"), "1");
  EXPECT_EQ(report.value("idle_quit_question"), "1");
  // The same keys while the map is made act on nothing.
  EXPECT_EQ(report.value("input_sent"), "1");
  EXPECT_EQ(report.value("input_window_active"), "1");
  EXPECT_EQ(report.value("input_keys_reached").toStdString(), "");
  EXPECT_EQ(report.value("input_open_dialog"), "0") << "Ctrl+O opened a file dialog in the middle of the work";
  EXPECT_EQ(report.value("input_quit_question"), "0")
    << "Ctrl+Q or the title bar's close asked to exit in the middle of the work";
  EXPECT_EQ(report.value("input_changed_nodes"), "") << "nodes removed (-) or added (+) by what was clicked";
  EXPECT_EQ(report.value("input_menu_open"), "0");
  EXPECT_EQ(report.value("maps_done"), "1");
  EXPECT_EQ(report.value("done"), "1");
}

// Work that ends with an error gives the window back: after File > Open of a TrackVis and an
// MRtrix file of 100,000 streamlines cut short, and after "Density image" refused (the reference
// anatomy's voxels of 1e-14 mm ask for a walk below the precision of the points), a click on the
// menu bar opens the menu and a key reaches the focused field, through the X server; the cursor is
// the arrow and no progress bar shows. (The window once stayed busy for good: the readers and the
// map left progress steps pending.)
TEST(AxonelProgram, AfterAFileOrAMapIsRefusedTheWindowTakesClicksAndKeys)
{
  const QString folder = BinaryDir + "/program-refusals";
  QDir(folder).removeRecursively();
  QDir().mkpath(folder);
  const QString trk = WriteTrk("program-refusals/tracts.trk", 100000, 40);
  const QString tck = folder + "/tracts.tck", anatomy = folder + "/tiny.nii", bundle = folder + "/two.trk";
  const int written = QProcess::execute(
    "/usr/bin/python3",
    {"-c",
     "import sys, numpy, nibabel\n"
     "from nibabel.streamlines import Field, Tractogram, TrkFile\n"
     "nibabel.streamlines.save(nibabel.streamlines.load(sys.argv[1]).tractogram, sys.argv[2])\n"
     "nibabel.save(nibabel.Nifti1Image(numpy.full((8, 8, 8), 100, numpy.uint8), numpy.diag([1e-14, 1e-14, 1e-14, 1.0])),\n"
     "             sys.argv[3])\n"
     "affine = numpy.diag([1.25, 1.25, 1.25, 1.0]); affine[:3, 3] = [-90.0, -126.0, -72.0]\n"
     "lines = [numpy.array([[-50.0, y, 0.0], [50.0, y, 0.0]], numpy.float32) for y in (-6.0, 6.0)]\n"
     "header = {Field.VOXEL_TO_RASMM: affine, Field.VOXEL_SIZES: (1.25, 1.25, 1.25), Field.DIMENSIONS: (145, 174, 145),\n"
     "          Field.VOXEL_ORDER: b'RAS'}\n"
     "TrkFile(Tractogram(lines, affine_to_rasmm=numpy.eye(4)), header=header).save(sys.argv[4])",
     trk, tck, anatomy, bundle});
  ASSERT_EQ(written, 0) << "nibabel could not write the files";
  QStringList damaged;
  for (const QString& whole : {trk, tck})
  {
    QFile in(whole);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QString cut = folder + "/cut." + QFileInfo(whole).suffix();
    QFile out(cut);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(in.read(5000));
    damaged << cut;
  }
  // A header line the image reader once quoted past its message buffer, which ended the
  // program, and a MetaImage key that ends at a NUL byte, which made the open hang.
  {
    QFile voxels(folder + "/v.raw");
    ASSERT_TRUE(voxels.open(QIODevice::WriteOnly | QIODevice::Truncate));
    voxels.write(QByteArray(4, '\x07'));
    QFile nrrd(folder + "/long-line.nhdr");
    ASSERT_TRUE(nrrd.open(QIODevice::WriteOnly | QIODevice::Truncate));
    nrrd.write("NRRD0004\ntype: uchar\ndimension: 3\nsizes: 2 1 2\nthicknesses: 2." + QByteArray(1130, '0') +
               " 2\nencoding: raw\ndata file: v.raw\n");
    QFile meta(folder + "/nul-key.mhd");
    ASSERT_TRUE(meta.open(QIODevice::WriteOnly | QIODevice::Truncate));
    meta.write(QByteArray("ObjectType = Image\nNDims") + '\0' +
               " = 2000000000\nDimSize = 2 1 2\nElementType = MET_UCHAR\nElementDataFile = v.raw\n");
    damaged << nrrd.fileName() << meta.fileName();
  }

  int exitCode = -1;
  const QMap<QString, QString> report =
    RunProgram("program-refusals", trk, &exitCode,
               {{"AXONEL_PROBE_SCENARIO", "refusals"},
                {"AXONEL_PROBE_DAMAGED", damaged.join(';')},
                {"AXONEL_PROBE_MAP_FILES", anatomy + ";" + bundle}});

  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(report.value("error"), "");
  EXPECT_EQ(report.value("message"), "") << "the whole tractogram did not open";
  EXPECT_TRUE(report.value("trk.message").contains("cut.trk")) << report.value("trk.message").toStdString();
  EXPECT_TRUE(report.value("nhdr.message").contains("\"thicknesses\" line")) << report.value("nhdr.message").toStdString();
  EXPECT_TRUE(report.value("mhd.message").contains("NDims \"2000000000\"")) << report.value("mhd.message").toStdString();
  EXPECT_TRUE(report.value("density.message").startsWith("The density map could not be made: "))
    << report.value("density.message").toStdString();
  EXPECT_EQ(report.value("density.nodes_added"), "0");
  for (const char* work : {"trk", "tck", "nhdr", "mhd", "density"})
  {
    SCOPED_TRACE(work);
    const QString key = QString(work) + ".";
    EXPECT_EQ(report.value(key + "bar_hidden"), "1");
    EXPECT_EQ(report.value(key + "cursor"), "arrow");
    EXPECT_EQ(report.value(key + "menu_opens"), "1");
    EXPECT_EQ(report.value(key + "key_reaches_field"), "1");
  }
  EXPECT_EQ(report.value("refusals_done"), "1");
  EXPECT_EQ(report.value("done"), "1");
}

// Window > Reset Perspective clicked in the menu through the X server while a tractogram is open,
// and again with a tract group on it after the "RTT" view was opened with its tool bar button and
// closed with its close button: the program runs on (the windowed
// tests check the heap, so a read of freed memory ends it), draws the tractogram, and the view made
// again takes it up once: the same rows, tract groups, visible fibers and statistics, and the group
// follows its region. (The tractogram's mappers once read the closed view's freed index data at
// the next frame.) 10,000 streamlines: the default sampling shows them all, so the statistics do
// not depend on a random sample.
TEST(AxonelProgram, ResetPerspectiveKeepsAnOpenTractogramDrawnAndFiltered)
{
  const QString trk = WriteTrk("program-perspective.trk", 10000, 40);
  int exitCode = -1;
  const QMap<QString, QString> report =
    RunProgram("program-perspective", trk, &exitCode, {{"AXONEL_PROBE_SCENARIO", "perspective"}});

  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(report.value("error").toStdString(), "");
  EXPECT_EQ(report.value("message").toStdString(), "");
  EXPECT_EQ(report.value("opened.tree").toStdString(), "Anatomies|ROIs|Tracts|.program-perspective");
  EXPECT_EQ(report.value("opened.visible").toStdString(), "10000");
  for (const char* key : {"tree", "regions", "tract_groups", "visible", "total", "statistics"})
  {
    SCOPED_TRACE(key);
    const auto value = [&report, key](const char* step) { return report.value(QString(step) + "." + key).toStdString(); };
    EXPECT_EQ(value("reset"), value("opened"));
    EXPECT_EQ(value("group_reset"), value("group"));
  }
  for (const char* step : {"opened", "reset", "group", "group_reset"})
    EXPECT_GT(report.value(QString(step) + ".fiber_pixels").toInt(), 200) << step;
  const int visible = report.value("group.visible").toInt();
  EXPECT_GT(visible, 0);
  EXPECT_LT(visible, 10000) << "the tract group filters";
  EXPECT_NE(report.value("visible_after_resize").toInt(), visible) << "the group follows its region after the resets";
  EXPECT_EQ(report.value("perspective_done").toStdString(), "1");
  EXPECT_EQ(report.value("done").toStdString(), "1");
}

TEST(AxonelProgram, FibersColouredFromAGreyAnatomyTakeTheJetColoursOfTheirVoxels)
{
  // Written by another tool on one grid (2 mm voxels, RAS -30 to 28 mm): a 16-bit anatomy whose
  // value rises by 20 every 6 mm along x, a constant decoy opened first, and eight streamlines
  // along x from -50.3 to 49.7 mm that leave the anatomy at both ends.
  const QString prefix = BinaryDir + "/program-anatomy-colors";
  const QString anatomy = prefix + "-anatomy.nii", decoy = prefix + "-decoy.nii", trk = prefix + ".trk";
  for (const QString& path : {anatomy, decoy, trk})
    QFile::remove(path);
  const int written = QProcess::execute(
    "/usr/bin/python3",
    {"-c",
     "import sys, numpy, nibabel\n"
     "from nibabel.streamlines import Field, Tractogram, TrkFile\n"
     "affine = numpy.diag([2.0, 2.0, 2.0, 1.0]); affine[:3, 3] = -30.0\n"
     "values = numpy.zeros((30, 30, 30), dtype=numpy.int16)\n"
     "values[:] = (20 * (numpy.arange(30) // 3)).astype(numpy.int16)[:, None, None]\n"
     "nibabel.save(nibabel.Nifti1Image(values, affine), sys.argv[1])\n"
     "nibabel.save(nibabel.Nifti1Image(numpy.full((30, 30, 30), 1000, numpy.int16), affine), sys.argv[2])\n"
     "x = numpy.arange(101, dtype=numpy.float32) - 50.3\n"
     "lines = [numpy.stack([x, numpy.full(101, y, numpy.float32), numpy.full(101, z, numpy.float32)], axis=1)\n"
     "         for y in (-19.8, -7.8, 4.2, 16.2) for z in (-9.8, 10.2)]\n"
     "header = {Field.VOXEL_TO_RASMM: affine, Field.VOXEL_SIZES: (2.0, 2.0, 2.0), Field.DIMENSIONS: (30, 30, 30),\n"
     "          Field.VOXEL_ORDER: b'RAS'}\n"
     "TrkFile(Tractogram(lines, affine_to_rasmm=numpy.eye(4)), header=header).save(sys.argv[3])",
     anatomy, decoy, trk});
  ASSERT_EQ(written, 0) << "nibabel could not write the files";
  int exitCode = -1;
  const QMap<QString, QString> report =
    RunProgram("program-anatomy-colors", trk, &exitCode,
               {{"AXONEL_PROBE_SCENARIO", "anatomy-colors"}, {"AXONEL_PROBE_ANATOMY", anatomy},
                {"AXONEL_PROBE_DECOY", decoy}});

  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(report.value("error"), "");
  EXPECT_EQ(report.value("message"), "");
  EXPECT_EQ(report.value("anatomy_lookup_table"), "Grayscale") << "an opened image carries the grey table";
  EXPECT_EQ(report.value("reference_anatomy"), "program-anatomy-colors-anatomy");
  EXPECT_EQ(report.value("coloring"), "3") << "coloured from the anatomy";
  EXPECT_GT(report.value("window3d_changed_pixels").toInt(), 100) << "the 3D window shows the new colours";
  EXPECT_EQ(report.value("points"), "808");
  EXPECT_GT(report.value("points_inside").toInt(), 400);
  EXPECT_GT(report.value("points_outside").toInt(), 100);
  EXPECT_EQ(report.value("points_as_expected"), report.value("points")) << report.value("first_unexpected").toStdString()
                                                                      << " (level window " << report.value("level_window").toStdString() << ")";
  // Ten values along the streamlines, spread over the table: points of different values differ.
  EXPECT_EQ(report.value("voxel_values_under_points"), "10");
  EXPECT_GE(report.value("colors_inside").toInt(), 8);
  EXPECT_EQ(report.value("colors_outside"), "0,0,0,255");
  EXPECT_EQ(report.value("done"), "1");
}

TEST(AxonelProgram, TracksInRealTimeFromACuboidDraggedInTheAxialWindow)
{
  const QString folder = BinaryDir + "/program-rtt";
  QDir().mkpath(folder);
  ASSERT_EQ(QProcess::execute("/usr/bin/python3", {QString(AXONEL_TEST_SOURCE_DIR) + "/write_rtt_volumes.py", folder}), 0)
    << "nibabel could not write the volumes";
  int exitCode = -1;
  const QMap<QString, QString> report =
    RunProgram("program-rtt", QString(), &exitCode,
               {{"AXONEL_PROBE_SCENARIO", "rtt"},
                {"AXONEL_PROBE_RTT_FILES", folder + "/anatomy.nii.gz;" + folder + "/peaks.nii.gz"}});

  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(report.value("error"), "");
  EXPECT_EQ(report.value("rtt_message"), "") << "an open failed";
  EXPECT_EQ(report.value("rtt_images_opened"), "2");
  EXPECT_EQ(report.value("rtt_view_shown"), "1");
  EXPECT_EQ(report.value("rtt_table_enabled"), "1");
  // 10 x 10 x 10 seeds, each a streamline along x through the whole volume.
  EXPECT_EQ(report.value("rtt_result_fibers"), "1000");
  EXPECT_NEAR(report.value("rtt_cuboid_moved_mm").toDouble(), 6.0, 1.0) << "the drag moved the cuboid";
  // The streamlines followed the cuboid: they start inside its new place. The seed grid's faces
  // lie on the cuboid's faces, so a face of 100 seeds may fall just outside by rounding.
  EXPECT_NEAR(report.value("rtt_result_shift_mm").toDouble(), report.value("rtt_cuboid_moved_mm").toDouble(), 8.0 / 9 + 1e-3)
    << "the streamlines followed the cuboid";
  EXPECT_LT(report.value("rtt_result_outside_mm").toDouble(), 1e-3);
  EXPECT_TRUE(report.value("rtt_result_fibers_after_drag") == "1000" || report.value("rtt_result_fibers_after_drag") == "900")
    << report.value("rtt_result_fibers_after_drag").toStdString();
  EXPECT_NEAR(report.value("rtt_points_ratio_after_step").toDouble(), 2.0, 0.2) << "tracked again at 0.5 mm";
  EXPECT_EQ(report.value("rtt_done"), "1");
  EXPECT_EQ(report.value("screenshot_saved"), "1");
  EXPECT_EQ(report.value("done"), "1");
}

// Every context-menu entry of every plug-in, clicked in the real menu on 100,000 streamlines,
// all shown: each one is offered where a user looks for it, runs, and the program survives the
// walk.
TEST(AxonelProgram, EveryContextMenuEntryRunsFromTheRealMenuAndTheProgramSurvives)
{
  const QString folder = BinaryDir + "/program-entries";
  QDir(folder).removeRecursively();
  QDir().mkpath(folder + "/saved");
  const QString trk = WriteTrk("program-entries/tracts.trk", 100000, 40);
  // Three anatomies on the tractogram's grid and a peaks image, written by another tool.
  const int written = QProcess::execute(
    "/usr/bin/python3",
    {"-c",
     "import sys, numpy, nibabel\n"
     "affine = numpy.diag([1.25, 1.25, 1.25, 1.0]); affine[:3, 3] = [-90.0, -126.0, -72.0]\n"
     "for k, name in enumerate('abc'):\n"
     "    data = numpy.zeros((145, 174, 145), dtype=numpy.uint8); data[10:135, 10:164, 10:135] = 100 + k\n"
     "    nibabel.save(nibabel.Nifti1Image(data, affine), sys.argv[1] + '/anat-' + name + '.nii')\n"
     "peaks = numpy.zeros((20, 20, 20, 3), dtype=numpy.float32); peaks[..., 0] = 1.0\n"
     "nibabel.save(nibabel.Nifti1Image(peaks, numpy.diag([-2.0, -2.0, 2.0, 1.0])), sys.argv[1] + '/peaks.nii.gz')",
     folder});
  ASSERT_EQ(written, 0) << "nibabel could not write the images";
  int exitCode = -1;
  const QMap<QString, QString> report = RunProgram(
    "program-entries", trk, &exitCode,
    {{"AXONEL_PROBE_SCENARIO", "entries"},
     {"AXONEL_PROBE_SHOW_ALL", "1"},
     {"AXONEL_PROBE_ANATOMIES", folder + "/anat-a.nii;" + folder + "/anat-b.nii;" + folder + "/anat-c.nii"},
     {"AXONEL_PROBE_PEAKS", folder + "/peaks.nii.gz"},
     {"AXONEL_PROBE_WORKDIR", folder + "/saved"}});

  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(report.value("error"), "");
  EXPECT_EQ(report.value("entries_not_offered"), "");
  EXPECT_EQ(report.value("visible_fibers"), "100000");
  EXPECT_EQ(report.value("entries_run"), "44");
  EXPECT_EQ(report.value("sequence_name"), "sequence") << "the 4-D sequence takes the name typed";
  for (auto it = report.cbegin(); it != report.cend(); ++it)
    if (it.key().startsWith("entry.") || it.key().startsWith("progress.") || it.key() == "message")
      std::cout << it.key().toStdString() << " = " << it.value().toStdString() << "\n";
  for (const char* map : {"binary_image_bundle", "density_image_bundle", "binary_image_tracts", "density_image_tracts"})
    EXPECT_EQ(report.value(QString("progress.") + map), "1") << map << ": no progress bar was shown";
  EXPECT_EQ(report.value("done"), "1") << "the program did not survive the walk";
}
