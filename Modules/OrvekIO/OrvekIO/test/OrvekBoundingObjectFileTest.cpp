/*
 * Tests of the bounding-object file format. They check that saving and loading the four shapes
 * keeps each shape's class, rotation, scale and origin, and that the written XML has a fixed
 * layout. They also check that loading handles missing or unreadable numbers by one fixed rule,
 * that unsupported types give nothing, and that failed reads and saves are reported. Finally, the
 * scene serializers and a whole scene must round-trip. Place, SamePlacement and FourKinds build
 * and compare rotated, scaled and shifted objects; file paths come from the ModuleTest fixture.
 */
#include "OrvekIOTestSupport.h"

#include <mitkBaseDataSerializer.h>
#include <mitkCone.h>
#include <mitkCuboid.h>
#include <mitkCylinder.h>
#include <mitkEllipsoid.h>
#include <mitkSceneIO.h>
#include <mitkSurface.h>

#include <itkObjectFactoryBase.h>

#include <tinyxml2.h>

#include <cmath>
#include <regex>

using namespace OrvekIOTest;

namespace
{
  // A bounding-object class the selection-object files do not know.
  class TestBox : public mitk::Cuboid
  {
  public:
    // Derives from Cuboid but reports its own class name, so the writer sees a class it does not
    // know.
    mitkClassMacro(TestBox, mitk::Cuboid);
    itkFactorylessNewMacro(Self);
  };

  // Rotation about z by the angle, scaled per axis, at the origin.
  void Place(mitk::BaseData* data, double angle, const mitk::Vector3D& scale, const mitk::Point3D& origin)
  {
    // The matrix is the rotation with column k scaled by scale[k]. With angle 0 and scale 2 it is
    // diag(2, 2, 2), which the document test expects to find in each row.
    mitk::AffineTransform3D::MatrixType matrix;
    matrix.Fill(0);
    const double c = std::cos(angle), s = std::sin(angle);
    const double rotation[3][3] = {{c, -s, 0}, {s, c, 0}, {0, 0, 1}};
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 3; ++k)
        matrix[r][k] = rotation[r][k] * scale[k];
    auto transform = mitk::AffineTransform3D::New();
    transform->SetMatrix(matrix);
    data->GetGeometry(0)->SetIndexToWorldTransform(transform);
    data->GetGeometry(0)->SetOrigin(origin);
  }

  ::testing::AssertionResult SamePlacement(const mitk::BaseGeometry* a, const mitk::BaseGeometry* b)
  {
    // The tolerance of 1e-12 means the file must keep nearly all of each double's digits, not a
    // short decimal rendering.
    for (int r = 0; r < 3; ++r)
    {
      for (int c = 0; c < 3; ++c)
        if (std::abs(a->GetMatrix()[r][c] - b->GetMatrix()[r][c]) > 1e-12)
          return ::testing::AssertionFailure() << "matrix entry (" << r << ", " << c << "): " << a->GetMatrix()[r][c]
                                               << " vs " << b->GetMatrix()[r][c];
      if (std::abs(a->GetOrigin()[r] - b->GetOrigin()[r]) > 1e-12)
        return ::testing::AssertionFailure() << "origin " << a->GetOrigin() << " vs " << b->GetOrigin();
    }
    return ::testing::AssertionSuccess();
  }

  std::vector<mitk::BoundingObject::Pointer> FourKinds()
  {
    std::vector<mitk::BoundingObject::Pointer> objects{mitk::Cuboid::New().GetPointer(),
                                                       mitk::Ellipsoid::New().GetPointer(),
                                                       mitk::Cylinder::New().GetPointer(), mitk::Cone::New().GetPointer()};
    // The four objects get the angles 0.3, 0.7, 1.1 and 1.5 and the same scale. Values such as
    // 1/3, 7/3 and 1e-7 + angle have no short exact decimal form, so they test the precision that
    // is written.
    double angle = 0.3;
    for (auto& object : objects)
    {
      mitk::Vector3D scale;
      scale[0] = 2.5;
      scale[1] = 0.75;
      scale[2] = 1.0 / 3.0;
      mitk::Point3D origin;
      origin[0] = -12.125;
      origin[1] = 7.0 / 3.0;
      origin[2] = 1e-7 + angle;
      Place(object, angle, scale, origin);
      angle += 0.4;
    }
    return objects;
  }
}

class OrvekBoundingObjectFile : public ModuleTest
{
};

TEST_F(OrvekBoundingObjectFile, TheFourKindsRoundTripWithTheirRotationScaleAndOrigin)
{
  for (const auto& object : FourKinds())
  {
    SCOPED_TRACE(object->GetNameOfClass());
    // The file is named after the class, for example Cuboid.bdo, so each kind writes its own file.
    const std::string path = Path(std::string(object->GetNameOfClass()) + ".bdo");
    mitk::IOUtil::Save(object, path);
    const auto loaded = mitk::IOUtil::Load(path);
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_STREQ(loaded[0]->GetNameOfClass(), object->GetNameOfClass());
    EXPECT_TRUE(SamePlacement(loaded[0]->GetGeometry(0), object->GetGeometry(0)));
  }
}

TEST_F(OrvekBoundingObjectFile, TheDocumentHoldsTypeOriginAndThreeMatrixRowsWithoutDeclaration)
{
  auto cuboid = mitk::Cuboid::New();
  mitk::Vector3D scale;
  scale.Fill(2);
  mitk::Point3D origin;
  origin[0] = 1.5;
  origin[1] = -2;
  origin[2] = 3;
  Place(cuboid, 0, scale, origin);
  const std::string path = Path("box.bdo");
  mitk::IOUtil::Save(cuboid, path);
  const std::string text = ReadFile(path);
  // rfind at position 0 checks that the text starts with the root element, so no XML declaration
  // comes before it.
  EXPECT_EQ(text.rfind("<mitkBoundingObject type=\"Cuboid\">", 0), 0u) << text;

  tinyxml2::XMLDocument document;
  ASSERT_EQ(document.Parse(text.c_str()), tinyxml2::XML_SUCCESS);
  const tinyxml2::XMLElement* root = document.RootElement();
  const tinyxml2::XMLElement* first = root->FirstChildElement();
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first->Name(), "origin");
  EXPECT_DOUBLE_EQ(first->DoubleAttribute("x"), 1.5);
  EXPECT_DOUBLE_EQ(first->DoubleAttribute("y"), -2);
  const tinyxml2::XMLElement* matrix = first->NextSiblingElement();
  ASSERT_NE(matrix, nullptr);
  EXPECT_STREQ(matrix->Name(), "WorldTransformMatrix");
  int rows = 0;
  // The row counter picks the column expected on the diagonal: col1 of the first row, col2 of the
  // second, col3 of the third.
  for (const auto* row = matrix->FirstChildElement("Row"); row; row = row->NextSiblingElement("Row"), ++rows)
    EXPECT_DOUBLE_EQ(row->DoubleAttribute(rows == 0 ? "col1" : rows == 1 ? "col2" : "col3"), 2);
  EXPECT_EQ(rows, 3);
}

TEST_F(OrvekBoundingObjectFile, MissingValuesRepeatTheValueBeforeThemAndMissingRowsStayZero)
{
  // The expected values follow one rule, shown by these cases. A missing or unreadable attribute
  // repeats the value before it in the same row or origin, and a first one that is missing becomes
  // 0. Missing rows stay zero, while rows after the third and the root element's name are ignored.
  const struct
  {
    const char* name;
    const char* document;
    double matrix[3][3];
    double origin[3];
  } table[] = {
    {"a row without col2",
     "<mitkBoundingObject type=\"Cuboid\"><origin x=\"1\" y=\"2\" z=\"3\"/><WorldTransformMatrix>"
     "<Row col1=\"2\" col3=\"5\"/><Row col1=\"0\" col2=\"1\" col3=\"0\"/><Row col1=\"0\" col2=\"0\" col3=\"1\"/>"
     "</WorldTransformMatrix></mitkBoundingObject>",
     {{2, 2, 5}, {0, 1, 0}, {0, 0, 1}},
     {1, 2, 3}},
    {"two rows and an origin with x only",
     "<mitkBoundingObject type=\"Ellipsoid\"><origin x=\"3\"/><WorldTransformMatrix>"
     "<Row col1=\"1\" col2=\"0\" col3=\"0\"/><Row col2=\"4\"/></WorldTransformMatrix></mitkBoundingObject>",
     {{1, 0, 0}, {0, 4, 4}, {0, 0, 0}},
     {3, 3, 3}},
    {"unreadable numbers, a fourth row and another root name",
     "<anything type=\"Cone\"><origin x=\"oops\" y=\"-1\"/><WorldTransformMatrix>"
     "<Row col1=\"x\" col2=\"7\" col3=\"\"/><Row col1=\"1\"/><Row col3=\"9\"/><Row col1=\"5\" col2=\"5\" col3=\"5\"/>"
     "</WorldTransformMatrix></anything>",
     {{0, 7, 7}, {1, 1, 1}, {0, 0, 9}},
     {0, -1, -1}},
    // Found by fuzzing: a NaN in the matrix aborted the first world-to-index conversion.
    {"infinity and NaN count as unreadable",
     "<mitkBoundingObject type=\"Cone\"><origin x=\"1.5\" y=\"inf\" z=\"3\"/><WorldTransformMatrix>"
     "<Row col1=\"2\" col2=\"0\" col3=\"nan0\"/><Row col1=\"0\" col2=\"1.2\"/>"
     "<Row col1=\"0\" col2=\"-0.5\" col3=\"1.2\"/></WorldTransformMatrix></mitkBoundingObject>",
     {{2, 0, 0}, {0, 1.2, 1.2}, {0, -0.5, 1.2}},
     {1.5, 1.5, 3}},
    // Found by fuzzing: entries of 1e308 made the conversion loop for ever.
    {"huge numbers count as unreadable",
     "<mitkBoundingObject type=\"Cuboid\"><origin x=\"1.2\" y=\"-1e300\" z=\"4\"/><WorldTransformMatrix>"
     "<Row/><Row col2=\"-1e308\" col3=\"1.5\"/></WorldTransformMatrix></mitkBoundingObject>",
     {{0, 0, 0}, {0, 0, 1.5}, {0, 0, 0}},
     {1.2, 1.2, 4}},
  };
  // Example from the second case: origin x=3 alone gives 3, 3, 3. In the row with only col2=4,
  // nothing comes before col1, so it is 0, and col3 repeats 4.
  for (const auto& entry : table)
  {
    SCOPED_TRACE(entry.name);
    const std::string path = Path("case.bdo");
    WriteFile(path, entry.document);
    const auto loaded = mitk::IOUtil::Load(path);
    ASSERT_EQ(loaded.size(), 1u);
    const mitk::BaseGeometry* geometry = loaded[0]->GetGeometry(0);
    for (int r = 0; r < 3; ++r)
    {
      for (int c = 0; c < 3; ++c)
        EXPECT_DOUBLE_EQ(geometry->GetMatrix()[r][c], entry.matrix[r][c]) << r << ", " << c;
      EXPECT_DOUBLE_EQ(geometry->GetOrigin()[r], entry.origin[r]) << r;
    }
    mitk::Point3D index;
    // Converting the origin back to index space must give finite numbers, even for the matrices
    // that have zero rows.
    geometry->WorldToIndex(geometry->GetOrigin(), index);
    EXPECT_TRUE(std::isfinite(index[0]) && std::isfinite(index[1]) && std::isfinite(index[2]));
  }
}

TEST_F(OrvekBoundingObjectFile, WithoutMatrixTheDefaultTransformStaysAndTheOriginApplies)
{
  const std::string path = Path("origin-only.bdo");
  WriteFile(path, "<mitkBoundingObject type=\"Cylinder\"><origin x=\"4\" y=\"5\" z=\"6\"/></mitkBoundingObject>");
  const auto loaded = mitk::IOUtil::Load(path);
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_STREQ(loaded[0]->GetNameOfClass(), "Cylinder");
  auto fresh = mitk::Cylinder::New();
  // With no WorldTransformMatrix element, the loaded matrix equals a fresh Cylinder's, while the
  // origin is still read.
  EXPECT_EQ(loaded[0]->GetGeometry(0)->GetMatrix(), fresh->GetGeometry(0)->GetMatrix());
  EXPECT_DOUBLE_EQ(loaded[0]->GetGeometry(0)->GetOrigin()[2], 6);
}

TEST_F(OrvekBoundingObjectFile, DocumentsWithoutASupportedTypeGiveNothing)
{
  // Type names are matched with case, so "cuboid" fails. A type that is present but unknown logs
  // one error, while a missing type attribute or no element at all fails without logging.
  const struct
  {
    const char* name;
    const char* document;
    bool logged;
  } table[] = {
    {"lower-case type", "<mitkBoundingObject type=\"cuboid\"><origin x=\"1\"/></mitkBoundingObject>", true},
    {"unknown type", "<mitkBoundingObject type=\"Sphere\"/>", true},
    {"no type", "<mitkBoundingObject><origin x=\"1\"/></mitkBoundingObject>", false},
    {"no element", "<!-- nothing here -->", false},
  };
  for (const auto& entry : table)
  {
    SCOPED_TRACE(entry.name);
    const std::string path = Path("unsupported.bdo");
    WriteFile(path, entry.document);
    mitk::ScopedLogCapture log;
    EXPECT_TRUE(mitk::IOUtil::Load(path).empty());
    const auto errors = log.Lines(mitk::LogLevel::Error);
    EXPECT_EQ(errors.size(), entry.logged ? 1u : 0u);
    if (entry.logged && !errors.empty())
    {
      EXPECT_EQ(errors[0].rfind("This BoundingObject type is not supported. See BoundingObjectWriter.\n", 0), 0u)
        << errors[0];
    }
  }
}

TEST_F(OrvekBoundingObjectFile, AMissingOrMalformedFileFailsAndRestoresTheLocale)
{
  const std::string before = NumericLocale();
  const std::string broken = Path("broken.bdo");
  WriteFile(broken, "<mitkBoundingObject type=\"Cuboid\"><origin");
  for (const std::string& path : {Path("missing.bdo"), broken})
  {
    // A missing file and a truncated document both give the same "Could not open file" message,
    // and the numeric locale must be back to its earlier value after the exception.
    mitk::IFileReader* reader = ReaderFor(MimeName(".orvek.boundingobject"), path);
    ASSERT_NE(reader, nullptr);
    try
    {
      reader->Read();
      ADD_FAILURE() << "no exception for " << path;
    }
    catch (const mitk::Exception& e)
    {
      EXPECT_EQ(std::string(e.what()), "Could not open file " + path + " for reading.");
    }
    EXPECT_EQ(NumericLocale(), before);
  }
}

// The writer only logs it; the save, which finds no file written, says so.
TEST_F(OrvekBoundingObjectFile, AnUnknownBoundingObjectClassIsLoggedAndNotWritten)
{
  // The test expects the writer's exact log text, which has no space after its first period.
  auto box = TestBox::New();
  const std::string path = Path("box.bdo");
  mitk::ScopedLogCapture log;
  try
  {
    mitk::IOUtil::Save(box, path);
    ADD_FAILURE() << "reported saved";
  }
  catch (const mitk::Exception& e)
  {
    EXPECT_EQ(std::string(e.what()), "Could not save \"" + path + "\": the writer wrote no file, and said nothing");
  }
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_TRUE(log.Contains("This BoundingObject type is not supported.See BoundingObjectWriter."));
}

TEST_F(OrvekBoundingObjectFile, AFailedSaveIsReported)
{
  mitk::IFileWriter* writer = WriterFor(mitk::Cuboid::New(), MimeName(".orvek.boundingobject"));
  ASSERT_NE(writer, nullptr);
  // The folder does not exist, so opening the output fails and Write throws.
  writer->SetOutputLocation(Path("no-such-folder/box.bdo"));
  EXPECT_THROW(writer->Write(), mitk::Exception);
}

TEST_F(OrvekBoundingObjectFile, SerializersStoreTheFourKindsAndRefuseOtherData)
{
  // A serialized file is named with ten letters or digits, an underscore, the hint and ".bdo";
  // here the hint is roi_1.
  const std::regex fileName("[A-Za-z0-9]{10}_roi_1\\.bdo");
  for (const auto& object : FourKinds())
  {
    const std::string name = std::string(object->GetNameOfClass()) + "Serializer";
    SCOPED_TRACE(name);
    // Each shape's serializer is created by the factory name formed from the shape's class plus
    // "Serializer", and it must be a BoundingObjectSerializer.
    auto serializer =
      dynamic_cast<mitk::BaseDataSerializer*>(itk::ObjectFactoryBase::CreateInstance(name.c_str()).GetPointer());
    ASSERT_NE(serializer, nullptr);
    EXPECT_STREQ(serializer->GetNameOfClass(), "BoundingObjectSerializer");
    serializer->SetData(object);
    serializer->SetFilenameHint("roi_1");
    serializer->SetWorkingDirectory(m_Dir.string());
    const std::string written = serializer->Serialize();
    EXPECT_TRUE(std::regex_match(written, fileName)) << written;
    const auto loaded = mitk::IOUtil::Load(Path(written));
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_TRUE(SamePlacement(loaded[0]->GetGeometry(0), object->GetGeometry(0)));
  }
  // Only the four aliases are registered, not the serializer's own class name.
  EXPECT_EQ(itk::ObjectFactoryBase::CreateInstance("BoundingObjectSerializer").GetPointer(), nullptr);

  auto serializer =
    dynamic_cast<mitk::BaseDataSerializer*>(itk::ObjectFactoryBase::CreateInstance("CuboidSerializer").GetPointer());
  ASSERT_NE(serializer, nullptr);
  serializer->SetWorkingDirectory(m_Dir.string());
  serializer->SetFilenameHint("hint");
  {
    // Data that is not a bounding object gives an empty file name and a logged error.
    auto surface = mitk::Surface::New();
    serializer->SetData(surface);
    mitk::ScopedLogCapture log;
    EXPECT_EQ(serializer->Serialize(), "");
    EXPECT_TRUE(Logged(log, "is not an mitk::BoundingObject. Cannot serialize as BoundingObject."));
  }
  {
    serializer->SetData(mitk::Cuboid::New());
    // A missing working directory also gives an empty name.
    serializer->SetWorkingDirectory(Path("missing-folder"));
    mitk::ScopedLogCapture log;
    EXPECT_EQ(serializer->Serialize(), "");
    EXPECT_TRUE(Logged(log, " Error serializing object at "));
  }
}

TEST_F(OrvekBoundingObjectFile, ASceneRestoresTheFourKindsWithTheirPlacement)
{
  auto storage = mitk::DataStorage::New();
  const auto objects = FourKinds();
  for (const auto& object : objects)
  {
    auto node = mitk::DataNode::New();
    node->SetData(object);
    // Each node is named after its class so that it can be found again after loading.
    node->SetName(std::string("roi ") + object->GetNameOfClass());
    storage->Add(node);
  }
  const std::string scene = Path("rois.mitk");
  auto sceneIO = mitk::SceneIO::New();
  ASSERT_TRUE(sceneIO->SaveScene(storage->GetAll(), storage, scene));

  auto loaded = mitk::SceneIO::New()->LoadScene(scene);
  // The loaded scene must hold exactly the four saved nodes.
  ASSERT_EQ(loaded->GetAll()->size(), objects.size());
  for (const auto& object : objects)
  {
    SCOPED_TRACE(object->GetNameOfClass());
    mitk::DataNode* node = loaded->GetNamedNode(std::string("roi ") + object->GetNameOfClass());
    ASSERT_NE(node, nullptr);
    ASSERT_NE(node->GetData(), nullptr);
    EXPECT_STREQ(node->GetData()->GetNameOfClass(), object->GetNameOfClass());
    EXPECT_TRUE(SamePlacement(node->GetData()->GetGeometry(0), object->GetGeometry(0)));
  }
}
