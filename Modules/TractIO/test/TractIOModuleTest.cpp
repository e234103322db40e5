/*
 * Checks what the TractIO module registers once the fixture has loaded it. It registers MIME types
 * with their ranking, category and extensions. It registers one reader per fiber format and none
 * for the .cnf, .rf and .pfc types. Writers are chosen by data type, and the two scene serializers
 * are found by class name. The core object factory gives fiber and peak nodes their mappers and
 * default properties.
 */
#include "TractIOTestSupport.h"

#include <mitkBaseDataSerializer.h>
#include <mitkCoreObjectFactory.h>
#include <mitkDataNode.h>
#include <mitkFileReaderRegistry.h>
#include <mitkFileWriterRegistry.h>
#include <mitkImage.h>
#include <mitkPeakImage.h>
#include <mitkProperties.h>
#include <mitkColorProperty.h>
#include <mitkClippingProperty.h>

#include <itkObjectFactoryBase.h>

using namespace TractIOTest;

namespace
{
  // file is a name the type must match; suffix is appended to the MIME name prefix; extensions
  // must match in order.
  struct MimeTypeCase
  {
    const char* file;
    const char* suffix;
    int ranking;
    const char* category;
    std::vector<std::string> extensions;
  };
}

TEST_F(TractIOTest, MimeTypesAreRegisteredWithTheirRankingsCategoriesAndExtensions)
{
  // The fiber formats rank -1, -2 and -3, with DICOM at -4 below; the three other types rank 10.
  const MimeTypeCase cases[] = {
    {"a.trk", ".FiberBundle.trk", -1, "TrackVis Fibers", {"trk"}},
    {"a.tck", ".FiberBundle.tck", -2, "MRtrix Fibers", {"tck"}},
    {"a.fib", ".FiberBundle.vtk", -3, "VTK Fibers", {"fib", "vtk"}},
    {"a.cnf", ".cnf", 10, "Connectomics Networks", {"cnf"}},
    {"a.rf", ".rf", 10, "Tractography Forest", {"rf"}},
    {"a.pfc", ".pfc", 10, "Planar Figure Composite", {"pfc"}},
  };
  for (const auto& c : cases)
  {
    const mitk::MimeType type = mitk::FileReaderRegistry::GetMimeTypeForName(MimeTypeName(c.suffix));
    ASSERT_TRUE(type.IsValid()) << c.suffix;
    EXPECT_EQ(type.GetRanking(), c.ranking) << c.suffix;
    EXPECT_EQ(type.GetCategory(), c.category) << c.suffix;
    EXPECT_EQ(type.GetExtensions(), c.extensions) << c.suffix;
    // No file is created at these paths, so these types must match by extension alone, unlike
    // DICOM below.
    EXPECT_TRUE(type.AppliesTo(Path(c.file))) << c.file;
  }
  const mitk::MimeType dicom = mitk::FileReaderRegistry::GetMimeTypeForName(MimeTypeName(".FiberBundle.dcm"));
  ASSERT_TRUE(dicom.IsValid());
  EXPECT_EQ(dicom.GetRanking(), -4);
  // Vector equality makes the order of the extensions part of the check.
  EXPECT_EQ(dicom.GetExtensions(), (std::vector<std::string>{"dcm", "DCM", "gdcm", "dc3", "DC3", "ima", "img"}));
  // Recognised by content only: a missing file with a listed extension is not DICOM.
  EXPECT_FALSE(dicom.AppliesTo(Path("missing.dcm")));
  // The comment is the category followed by " Files".
  EXPECT_EQ(mitk::FileReaderRegistry::GetMimeTypeForName(MimeTypeName(".cnf")).GetComment(),
            "Connectomics Networks Files");
}

TEST_F(TractIOTest, FourReadersAndFourWritersServeTheFiberTypesOnly)
{
  const std::pair<const char*, const char*> readers[] = {{".FiberBundle.trk", "TrackVis Fiber Bundle Reader"},
                                                         {".FiberBundle.tck", "tck Fiber Bundle Reader (MRtrix format)"},
                                                         {".FiberBundle.vtk", "VTK Fiber Bundle Reader"},
                                                         {".FiberBundle.dcm", "DICOM Fiber Bundle Reader"}};
  for (const auto& [suffix, description] : readers)
  {
    const auto references =
      mitk::FileReaderRegistry::GetReferences(mitk::FileReaderRegistry::GetMimeTypeForName(MimeTypeName(suffix)));
    // Exactly one reader per fiber type, identified by its description.
    ASSERT_EQ(references.size(), 1u) << suffix;
    // any_cast throws if the description is stored as anything but std::string.
    EXPECT_EQ(us::any_cast<std::string>(references.front().GetProperty(mitk::IFileIO::PROP_DESCRIPTION())),
              description);
  }
  // These types are registered without any reader.
  for (const char* suffix : {".cnf", ".rf", ".pfc"})
    EXPECT_TRUE(
      mitk::FileReaderRegistry::GetReferences(mitk::FileReaderRegistry::GetMimeTypeForName(MimeTypeName(suffix)))
        .empty())
      << suffix;

  // Writers by data type: a filtered bundle gets all four, a plain bundle all but MRtrix.
  auto filtered = MakeBundle(ThreeFibers());
  auto plain = mitk::FiberBundle::New(TestFibers::Make(ThreeFibers()));
  // Four writers for a filtered bundle against three for a plain one: the MRtrix writer takes only
  // the filtered kind.
  EXPECT_EQ(mitk::FileWriterRegistry::GetReferences(filtered).size(), 4u);
  EXPECT_EQ(mitk::FileWriterRegistry::GetReferences(plain).size(), 3u);
  EXPECT_TRUE(mitk::FileWriterRegistry::GetReferences(plain, MimeTypeName(".FiberBundle.tck")).empty());
}

TEST_F(TractIOTest, TheSceneSerializersAreKnownByClassName)
{
  for (const char* name : {"FiberBundleSerializer", "FilteredFiberBundleSerializer"})
  {
    // Exactly one factory makes each serializer, and its class name equals the name asked for.
    auto objects = itk::ObjectFactoryBase::CreateAllInstance(name);
    ASSERT_EQ(objects.size(), 1u) << name;
    auto* serializer = dynamic_cast<mitk::BaseDataSerializer*>(objects.front().GetPointer());
    ASSERT_NE(serializer, nullptr) << name;
    EXPECT_STREQ(serializer->GetNameOfClass(), name);
  }
}

TEST_F(TractIOTest, FiberNodesGetTheDefaultMappersForSlotsOneAndTwoOnly)
{
  auto factory = mitk::CoreObjectFactory::GetInstance();
  // Both bundle kinds are converted to BaseData::Pointer so that one initializer list holds them.
  for (mitk::BaseData::Pointer data :
       {mitk::BaseData::Pointer(MakeBundle(ThreeFibers()).GetPointer()),
        mitk::BaseData::Pointer(mitk::FiberBundle::New(TestFibers::Make(ThreeFibers())).GetPointer())})
  {
    auto node = mitk::DataNode::New();
    node->SetData(data);
    auto mapper2D = factory->CreateMapper(node, 1);
    auto mapper3D = factory->CreateMapper(node, 2);
    ASSERT_TRUE(mapper2D && mapper3D);
    EXPECT_STREQ(mapper2D->GetNameOfClass(), "FiberBundleMapper2D");
    EXPECT_STREQ(mapper3D->GetNameOfClass(), "FiberBundleMapper3D");
    EXPECT_EQ(mapper2D->GetDataNode(), node.GetPointer());
    EXPECT_EQ(mapper3D->GetDataNode(), node.GetPointer());
    // Slot 3 gets no mapper; EXPECT_FALSE tests the smart pointer for null.
    EXPECT_FALSE(factory->CreateMapper(node, 3));
  }
  auto peaks = mitk::DataNode::New();
  peaks->SetData(mitk::PeakImage::New());
  EXPECT_STREQ(factory->CreateMapper(peaks, 1)->GetNameOfClass(), "PeakImageMapper2D");
  EXPECT_STREQ(factory->CreateMapper(peaks, 2)->GetNameOfClass(), "PeakImageMapper3D");

  auto empty = mitk::DataNode::New();
  EXPECT_FALSE(factory->CreateMapper(empty, 1));
  // The checks run only if a factory with that class name is registered; without one, nothing here
  // is asserted.
  for (auto* extra : factory->GetExtraFactories())
    if (std::string(extra->GetNameOfClass()) == "FiberTrackingObjectFactory")
    {
      EXPECT_EQ(extra->GetFileExtensions(), "");
      EXPECT_EQ(extra->GetSaveFileExtensions(), "");
      EXPECT_TRUE(extra->GetFileExtensionsMap().empty());
    }
  EXPECT_FALSE(factory->CreateMapper(empty, 2));
}

// SetDefaultProperties keeps a colour the node already has and fills in every other default.
TEST_F(TractIOTest, DefaultPropertiesOfFiberNodesKeepWhatTheNodeHas)
{
  auto node = mitk::DataNode::New();
  node->SetData(MakeBundle(ThreeFibers()));
  node->SetProperty("color", mitk::ColorProperty::New(0.2f, 0.3f, 0.4f));
  mitk::CoreObjectFactory::GetInstance()->SetDefaultProperties(node);

  float value = 0;
  EXPECT_TRUE(node->GetFloatProperty("Fiber2DSliceThickness", value));
  EXPECT_FLOAT_EQ(value, 1.0f);
  bool flag = false;
  EXPECT_TRUE(node->GetBoolProperty("Fiber2DfadeEFX", flag) && flag);
  EXPECT_TRUE(node->GetBoolProperty("pickable", flag) && flag);
  // The property must exist, and its value must be false.
  EXPECT_TRUE(node->GetBoolProperty("3DClippingPlaneFlip", flag));
  EXPECT_FALSE(flag);
  int sides = 0;
  EXPECT_TRUE(node->GetIntProperty("shape.tubesides", sides));
  EXPECT_EQ(sides, 15);
  int planeId = 0;
  EXPECT_TRUE(node->GetIntProperty("3DClippingPlaneId", planeId));
  EXPECT_EQ(planeId, -1);
  const std::pair<const char*, float> floats[] = {{"opacity", 1.0f},          {"shape.tuberadius", 0.0f},
                                                  {"shape.ribbonwidth", 0.0f}, {"light.ambient", 0.05f},
                                                  {"light.diffuse", 0.9f},     {"light.specular", 1.0f},
                                                  {"light.specularpower", 16.0f}};
  for (const auto& [name, expected] : floats)
  {
    EXPECT_TRUE(node->GetFloatProperty(name, value)) << name;
    EXPECT_FLOAT_EQ(value, expected) << name;
  }
  // For fiber nodes the line width is an IntProperty, while peak nodes below get a FloatProperty.
  EXPECT_NE(dynamic_cast<mitk::IntProperty*>(node->GetProperty("shape.linewidth")), nullptr);
  auto* clipping = dynamic_cast<mitk::ClippingProperty*>(node->GetProperty("3DClipping"));
  ASSERT_NE(clipping, nullptr);
  // The default clipping normal is zero, (0,0,0).
  EXPECT_EQ(clipping->GetNormal().GetSquaredNorm(), 0.0);
  auto* color = dynamic_cast<mitk::ColorProperty*>(node->GetProperty("color"));
  ASSERT_NE(color, nullptr);
  EXPECT_FLOAT_EQ(color->GetColor()[0], 0.2f);

  auto plain = mitk::DataNode::New();
  plain->SetData(MakeBundle(ThreeFibers()));
  mitk::CoreObjectFactory::GetInstance()->SetDefaultProperties(plain);
  color = dynamic_cast<mitk::ColorProperty*>(plain->GetProperty("color"));
  ASSERT_NE(color, nullptr);
  // Without a preset colour, the default colour's blue component is 1.0.
  EXPECT_FLOAT_EQ(color->GetColor()[2], 1.0f);
}

// Peak images get peak defaults; a plain image gets neither peak nor fiber properties.
TEST_F(TractIOTest, DefaultPropertiesOfPeaksNodesAndNoneForOtherImages)
{
  auto peaks = mitk::DataNode::New();
  peaks->SetData(mitk::PeakImage::New());
  mitk::CoreObjectFactory::GetInstance()->SetDefaultProperties(peaks);
  bool enabled = true;
  EXPECT_TRUE(peaks->GetBoolProperty("Enable3DPeaks", enabled));
  EXPECT_FALSE(enabled);
  EXPECT_NE(dynamic_cast<mitk::FloatProperty*>(peaks->GetProperty("shape.linewidth")), nullptr);
  EXPECT_NE(dynamic_cast<mitk::ClippingProperty*>(peaks->GetProperty("3DClipping")), nullptr);

  auto image = mitk::DataNode::New();
  image->SetData(mitk::Image::New());
  mitk::CoreObjectFactory::GetInstance()->SetDefaultProperties(image);
  EXPECT_EQ(image->GetProperty("Enable3DPeaks"), nullptr);
  EXPECT_EQ(image->GetProperty("Fiber2DSliceThickness"), nullptr);
  // CreateMapper is called twice; the && stops at a null mapper, so an image with no slot-1 mapper
  // also passes.
  EXPECT_FALSE(mitk::CoreObjectFactory::GetInstance()->CreateMapper(image, 1) &&
               std::string(mitk::CoreObjectFactory::GetInstance()->CreateMapper(image, 1)->GetNameOfClass()).find("Peak") !=
                 std::string::npos);
}
