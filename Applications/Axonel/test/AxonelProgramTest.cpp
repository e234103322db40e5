#include <QDir>
#include <QFile>

#include <QImage>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTextStream>

#include <gtest/gtest.h>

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

TEST(AxonelProgram, ADensityMapOfAnOpenedTractogramLiesOnTheAnatomysGrid)
{
  const QString trk = WriteTrk("program-density.trk", 300, 40);
  // The grid of the tractogram's header, written by another tool.
  const QString anatomy = BinaryDir + "/program-density-anatomy.nii";
  QFile::remove(anatomy);
  const int written = QProcess::execute(
    "/usr/bin/python3",
    {"-c",
     "import sys, numpy, nibabel\n"
     "affine = numpy.diag([1.25, 1.25, 1.25, 1.0]); affine[:3, 3] = [-90.0, -126.0, -72.0]\n"
     "data = numpy.zeros((145, 174, 145), dtype=numpy.uint8); data[10:135, 10:164, 10:135] = 100\n"
     "nibabel.save(nibabel.Nifti1Image(data, affine), sys.argv[1])",
     anatomy});
  ASSERT_EQ(written, 0) << "nibabel could not write " << anatomy.toStdString();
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
  for (auto it = report.cbegin(); it != report.cend(); ++it)
    if (it.key().startsWith("entry.") || it.key().startsWith("progress.") || it.key() == "message")
      std::cout << it.key().toStdString() << " = " << it.value().toStdString() << "\n";
  for (const char* map : {"binary_image_bundle", "density_image_bundle", "binary_image_tracts", "density_image_tracts"})
    EXPECT_EQ(report.value(QString("progress.") + map), "1") << map << ": no progress bar was shown";
  EXPECT_EQ(report.value("done"), "1") << "the program did not survive the walk";
}
