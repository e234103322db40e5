// The plug-in's manifest, view, sub-menus and context-menu entries against their tables, and
// the classes its activator registers.
#include "PluginActivator.h"

#include <berryExtensionType.h>

#include <QFile>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{
  // Qt resource path under which plugin.xml, META-INF/MANIFEST.MF and the images are looked up, so
  // all of them must be compiled into the test's resources.
  const QString Prefix = ":/org.orvek.axonel.view/";

  using Attributes = std::map<std::string, std::string>;

  // The elements of plugin.xml below <extension>, with their attributes, in file order.
  std::vector<std::pair<std::string, Attributes>> Elements(const char* point)
  {
    // A failed open is only recorded, not fatal; the reader then finds no elements, and the
    // callers' size checks fail.
    QFile file(Prefix + "plugin.xml");
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    std::vector<std::pair<std::string, Attributes>> elements;
    // True only between the start and end tags of an <extension> whose point attribute equals the
    // requested point. Every start element met there, at any depth, is collected, and the
    // <extension> tag itself is never collected because the first branch takes it.
    bool inside = false;
    while (!xml.atEnd())
    {
      xml.readNext();
      // An <extension> of another point sets the flag to false, so its children are skipped.
      if (xml.isStartElement() && xml.name() == QLatin1String("extension"))
        inside = xml.attributes().value("point") == QLatin1String(point);
      else if (xml.isEndElement() && xml.name() == QLatin1String("extension"))
        inside = false;
      else if (inside && xml.isStartElement())
      {
        // Kept in a std::map, so comparisons ignore the order attributes are written in and look
        // only at which names exist and what their values are.
        Attributes attributes;
        for (const QXmlStreamAttribute& attribute : xml.attributes())
          attributes[attribute.name().toString().toStdString()] = attribute.value().toString().toStdString();
        // Pushed in reading order, so tests can address entries by position.
        elements.emplace_back(xml.name().toString().toStdString(), attributes);
      }
    }
    // Malformed XML is reported with Qt's own message, but the elements read up to the error are
    // still returned.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return elements;
  }

  // nodeDescriptorName, label, class, icon, subMenu, condition, where, when, DnD, idx; an empty
  // cell is an attribute the entry does not declare.
  const std::vector<std::vector<std::string>> EntryTable = {
    {"Unknown", "Toggle 2D fibers mappers", "Toggle2DAction", "2D.png", "", "", "", "", "", ""},
    {"ROICategory1", "Create selection cuboid", "CreateCubeSOAction", "Cube.png", "", "", "both", "always", "false", "2"},
    {"ROICategory1", "Create selection ellipsoid", "CreateSphereSOAction", "Sphere.png", "", "", "both", "always", "false", "3"},
    {"TractsCategory1", "Save all visible fibers to file...", "SaveFibersToFileAction", "Save.png", "", "HasChildren", "both", "hover", "false", "2"},
    {"FiberBundle1", "Save visible fibers to file(s)...", "SaveFibersToFileAction", "Save.png", "", "", "both", "hover", "false", "2"},
    {"TractsGroup", "Save visible fibers to file...", "SaveFibersToFileAction", "Save.png", "", "", "both", "hover", "false", "2"},
    {"FiberBundle1", "Create new tract group...", "CreateTractGroupAction", "Plus.png", "", "", "both", "hover", "false", "3"},
    {"TractsGroup", "Edit active ROIs", "EditActiveROIsAction", "Pencil.png", "", "", "both", "hover", "false", "3"},
    {"TractsGroup", "Duplicate Tracts Group", "DuplicateTractGroupAction", "Duplicate.png", "", "", "both", "hover", "false", "1"},
    {"TractsCategory2", "Local Coloring", "ColorLocalAction", "ColorLocal.png", "Coloring", "HasChildren", "", "", "", ""},
    {"FiberBundle2", "Local Coloring", "ColorLocalAction", "ColorLocal.png", "Coloring", "", "", "", "", ""},
    {"TractsCategory2", "Uniform Coloring...", "ColorUniformAction", "ColorUniform.png", "Coloring", "HasChildren", "", "", "", ""},
    {"FiberBundle2", "Uniform Coloring...", "ColorUniformAction", "ColorUniform.png", "Coloring", "", "", "", "", ""},
    {"TractsCategory2", "Endpoint Coloring", "ColorEndPointsAction", "ColorEndPoints.png", "Coloring", "HasChildren", "", "", "", ""},
    {"FiberBundle2", "Endpoint Coloring", "ColorEndPointsAction", "ColorEndPoints.png", "Coloring", "", "", "", "", ""},
    {"TractsCategory2", "Color from anatomy", "ColorFromAnatomyAction", "ColorFromAnatomy.png", "Coloring", "HasChildren", "", "", "", ""},
    {"FiberBundle2", "Color from anatomy", "ColorFromAnatomyAction", "ColorFromAnatomy.png", "Coloring", "", "", "", "", ""},
    {"TractsCategory2", "Shuffle coloring", "ColorShuffleAction", "ColorShuffle.png", "Coloring", "HasChildren", "", "", "", ""},
    {"FiberBundle2", "Shuffle coloring", "ColorShuffleAction", "ColorShuffle.png", "Coloring", "", "", "", "", ""},
    {"ROICategory2", "Shuffle masks coloring", "ColorShuffleMasksAction", "ColorShuffle.png", "", "HasChildren", "", "", "", ""},
    {"ROICategory2", "Shuffle all ROIs coloring", "ColorShuffleAction", "ColorShuffle.png", "", "HasChildren", "", "", "", ""},
    {"SelectionROI", "Shuffle coloring", "ColorShuffleAction", "ColorShuffle.png", "", "", "", "", "", ""},
    {"FiberBundle3", "Load colors from text file...", "LoadTextAction", "LoadColors.png", "Coloring", "", "", "", "", ""},
    {"BoundingObject", "Create mask from Selection Object", "SOToImageAction", "GenerateBinary.png", "", "", "", "", "", ""},
    {"TractsCategory2", "Binary image", "BinaryImageAction", "GenerateBinary.png", "Generate image", "HasChildren", "", "", "", ""},
    {"TractsCategory2", "Density image", "DensityImageAction", "GenerateDensity.png", "Generate image", "HasChildren", "", "", "", ""},
    {"FiberBundle2", "Binary image", "BinaryImageAction", "GenerateBinary.png", "Generate image", "", "", "", "", ""},
    {"FiberBundle2", "Density image", "DensityImageAction", "GenerateDensity.png", "Generate image", "", "", "", "", ""},
    {"FiberBundle2", "Mirror fibers Inf-Sup", "FlipFibersAxialAction", "MirrorInfSup.png", "Mirror", "", "", "", "", ""},
    {"FiberBundle2", "Mirror fibers Left-Right", "FlipFibersSagittalAction", "MirrorLeftRight.png", "Mirror", "", "", "", "", ""},
    {"FiberBundle2", "Mirror fibers Ant-Post", "FlipFibersCoronalAction", "MirrorAntPost.png", "Mirror", "", "", "", "", ""},
    {"FiberBundle1", "Shuffle streamlines", "ShuffleTractsAction", "ColorShuffle.png", "", "", "", "", "", ""},
    {"SelectionROI", "Convert to Multi-Label Segmentation", "ConvertToMultiLabelAction", "Plus.png", "", "", "", "", "", ""},
    {"MultiLabelSegmentation", "Convert to binary ROI", "ConvertToBinaryROIAction", "GenerateBinary.png", "", "", "", "", "", ""},
    {"PeaksImage", "Toggle peaks image", "TogglePeaksStatusAction", "", "", "", "", "", "", ""},
  };

  // Attribute names for the ten cells of every EntryTable row, in the same order. The cell at
  // index i of a row becomes attribute Columns[i].
  const char* const Columns[] = {"nodeDescriptorName", "label", "class", "icon", "subMenu",
                                 "condition", "where", "when", "DnD", "idx"};

  // The activator's registrations, in their order.
  const char* const Registrations[] = {
    "RizizOrudoverUrid", "BinaryImageAction", "ConvertToBinaryROIAction", "ConvertToMultiLabelAction",
    "ColorEndPointsAction", "ColorFromAnatomyAction", "ColorLocalAction", "ColorShuffleAction",
    "ColorShuffleMasksAction", "ColorUniformAction", "LoadTextAction", "CreateCubeSOAction",
    "CreateSphereSOAction", "CreateTractGroupAction", "CutFibersInsideAction", "CutFibersOutsideAction",
    "DensityImageAction", "DuplicateTractGroupAction", "EditActiveROIsAction", "FlipFibersAxialAction",
    "FlipFibersSagittalAction", "FlipFibersCoronalAction", "SaveFibersToDMAction", "SaveFibersToFileAction",
    "ShuffleTractsAction", "SOToImageAction", "Toggle2DAction", "TogglePeaksStatusAction"};
}

// The point must hold the three sub-menus first, in the order below, and then exactly one
// contextMenuAction per table row, in table order.
TEST(AxonelViewPlugin, TheContextMenuEntriesAreThoseOfTheTable)
{
  const auto elements = Elements("org.mitk.gui.qt.datamanager.contextMenuActions");
  // Label and icon of each sub-menu. These icon paths already carry "resources/", unlike the table
  // cells.
  const std::vector<std::pair<std::string, std::string>> subMenus = {
    {"Coloring", "resources/ColorLocal.png"},
    {"Generate image", "resources/GenerateImage.png"},
    {"Mirror", "resources/MirrorAntPost.png"}};
  // ASSERT, because the loops below index by position: with the three sub-menus and 35 table rows,
  // exactly 38 elements must be read.
  ASSERT_EQ(elements.size(), subMenus.size() + EntryTable.size());
  for (size_t i = 0; i < subMenus.size(); ++i)
  {
    EXPECT_EQ(elements[i].first, "subMenu");
    // Map equality, so a sub-menu with any third attribute fails.
    EXPECT_EQ(elements[i].second, (Attributes{{"label", subMenus[i].first}, {"icon", subMenus[i].second}}));
  }
  for (size_t row = 0; row < EntryTable.size(); ++row)
  {
    // Entries start after the sub-menus: row 0 is element 3.
    const auto& [name, attributes] = elements[subMenus.size() + row];
    EXPECT_EQ(name, "contextMenuAction");
    // Built only from non-empty cells. An attribute declared in the XML but empty in the table,
    // even one with an empty value, makes the maps differ. Row 0 expects four keys:
    // nodeDescriptorName, label, class, and icon "resources/2D.png".
    Attributes expected;
    for (size_t column = 0; column < std::size(Columns); ++column)
      if (!EntryTable[row][column].empty())
        expected[Columns[column]] =
          std::string(Columns[column]) == "icon" ? "resources/" + EntryTable[row][column] : EntryTable[row][column];
    // Rows are reported counting from 1.
    EXPECT_EQ(attributes, expected) << "entry " << row + 1;
    // Only declared icons are checked; the "Toggle peaks image" row has none.
    if (attributes.count("icon"))
    {
      EXPECT_TRUE(QFile::exists(Prefix + QString::fromStdString(attributes.at("icon")))) << attributes.at("icon");
    }
  }
  // Sub-menu icons are checked separately, because the loop above covers only entries.
  for (const auto& [name, attributes] : elements)
    if (name == "subMenu")
    {
      EXPECT_TRUE(QFile::exists(Prefix + QString::fromStdString(attributes.at("icon"))));
    }
}

// The view's attributes are compared whole, and the images are checked in two places.
TEST(AxonelViewPlugin, DeclaresTheFiberAnalysisViewAndShipsItsResources)
{
  // Exactly one view element under the views point.
  const auto views = Elements("org.blueberry.ui.views");
  ASSERT_EQ(views.size(), 1u);
  EXPECT_EQ(views[0].second, (Attributes{{"id", "org.orvek.views.rizizorudoverurid"},
                                          {"name", "Fiber Analysis"},
                                          {"class", "RizizOrudoverUrid"},
                                          {"icon", "resources/icon.xpm"}}));
  // Names without "resources/" are looked up directly under Prefix, so these images must exist at
  // the resource root as well as in the resources/ folder that the entry icons point to.
  for (const char* image :
       {"resources/icon.xpm", "2D.png", "ColorEndPoints.png", "ColorFromAnatomy.png", "ColorLocal.png",
        "ColorShuffle.png", "ColorUniform.png", "Cube.png", "CutFibersIn.png", "CutFibersOut.png", "Duplicate.png",
        "GenerateImage.png", "MirrorAntPost.png", "MirrorInfSup.png", "MirrorLeftRight.png", "Pencil.png",
        "Plus.png", "Save.png", "SaveFibersToDM.png", "SaveFibersToFile.png", "Sphere.png",
        "resources/CutFibersIn.png", "resources/CutFibersOut.png"})
    EXPECT_TRUE(QFile::exists(Prefix + image)) << image;

  QFile manifest(Prefix + "META-INF/MANIFEST.MF");
  // ASSERT, because the key checks are meaningless without the file.
  ASSERT_TRUE(manifest.open(QIODevice::ReadOnly | QIODevice::Text));
  // Keys are compared with operator[]: a missing key reads as an empty string and fails its
  // EXPECT_EQ instead of throwing.
  std::map<std::string, std::string> keys;
  // The key is the text before the first colon and the value the text after it, both trimmed, so
  // "Plugin-Version: 1.0" gives "1.0" and colons inside a value are kept. A repeated key keeps its
  // last value, and lines without a colon are ignored.
  for (const QByteArray& line : manifest.readAll().split('\n'))
    if (line.contains(':'))
      keys[line.left(line.indexOf(':')).trimmed().toStdString()] = line.mid(line.indexOf(':') + 1).trimmed().toStdString();
  EXPECT_EQ(keys["Plugin-SymbolicName"], "org.orvek.axonel.view");
  EXPECT_EQ(keys["Plugin-Name"], "AxonelView");
  // Compared as one string, so both the order and the absence of spaces after the comma matter.
  EXPECT_EQ(keys["Require-Plugin"], "org.orvek.common.view,org.orvek.axonel.eager");
  EXPECT_EQ(keys["Plugin-Vendor"], "Orvek");
  EXPECT_EQ(keys["Plugin-Version"], "1.0");
  // Only presence is required, not a particular value.
  EXPECT_FALSE(keys["Plugin-ContactAddress"].empty());
  // Uses count rather than operator[], so the key is not inserted here. The operator[] reads above
  // insert only their own keys, so this count reflects the file alone.
  EXPECT_EQ(keys.count("Plugin-ActivationPolicy"), 0u);
}

TEST(AxonelViewPlugin, TheActivatorRegistersItsClassesInOrder)
{
  PluginActivator activator;
  // The test passes no plugin context, so it relies on start registering its classes without one.
  activator.start(nullptr);
  // Registering again returns a class's first id, and ids grow with each new class.
  int last = 0;
  for (const char* name : Registrations)
  {
    // ASSERT stops at the first class that was not registered, naming it.
    ASSERT_TRUE(berry::ExtensionType::isRegistered(name)) << name;
    // The name is already registered, so per the comment above this returns its existing id. The
    // deleter and the null-returning factory are placeholders that serve only to read that id.
    const int id = berry::ExtensionType::registerType(
      name, [](QObject* object) { delete object; }, [] { return static_cast<QObject*>(nullptr); });
    // Strictly growing ids tie the registration order to the array: if BinaryImageAction had been
    // registered before RizizOrudoverUrid, its smaller id would fail here.
    EXPECT_GT(id, last) << name;
    last = id;
  }
}
