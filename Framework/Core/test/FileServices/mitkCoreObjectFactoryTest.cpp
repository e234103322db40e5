/*
 * Tests that CoreObjectFactory hands out mappers from registered extra factories, the latest one
 * first for each slot, and that default properties fill in without overwriting what a node already
 * has. A local TestFactory makes SlotMapper objects for surfaces, tagged with its name, and adds a
 * color and a "made by" string as defaults. The image cases check the 256-entry grey table given
 * to non-binary images. Each test unregisters its factories so the singleton's state does not
 * carry over into later tests.
 */
#include "mitkFileServiceTestHelpers.h"

#include "mitkColorProperty.h"
#include "mitkCoreObjectFactory.h"
#include "mitkIOUtil.h"
#include "mitkLevelWindowProperty.h"
#include "mitkLookupTableProperty.h"
#include "mitkProperties.h"
#include "mitkStringProperty.h"
#include "mitkSurface.h"

#include <itkRGBPixel.h>
#include <vtkLookupTable.h>

#include <functional>

using namespace mitk;

namespace
{
  class SlotMapper : public Mapper
  {
  public:
    mitkClassMacro(SlotMapper, Mapper);
    itkFactorylessNewMacro(Self);
    // Records which factory made the mapper, so tests can tell which one was chosen.
    std::string maker;
  };

  // Gives surfaces a mapper in slot 1 (and 2 when asked to), and a default "color".
  class TestFactory : public CoreObjectFactoryBase
  {
  public:
    mitkClassMacro(TestFactory, CoreObjectFactoryBase);
    itkFactorylessNewMacro(Self);
    std::string name;
    bool bothSlots = false;
    Mapper::Pointer CreateMapper(DataNode* node, MapperSlotId slot) override
    {
      if (!node->GetData() || std::string(node->GetData()->GetNameOfClass()) != "Surface")
        return nullptr;
      // Slot 1 always, slot 2 only with bothSlots; returning null lets an earlier-registered
      // factory answer, as slot 2 shows below.
      if (slot != 1 && !(bothSlots && slot == 2))
        return nullptr;
      auto mapper = SlotMapper::New();
      mapper->maker = name;
      return mapper.GetPointer();
    }
    void SetDefaultProperties(DataNode* node) override
    {
      node->AddProperty("color", ColorProperty::New(0.0f, 1.0f, 0.0f));
      node->AddProperty("made by", StringProperty::New(name));
    }
    std::string GetFileExtensions() override { return ""; }
    // Every instance gives the same "*.axa" entry, so the merged map's count tells how many
    // factories are registered.
    MultimapType GetFileExtensionsMap() override { return {{"*.axa", "A files"}}; }
    std::string GetSaveFileExtensions() override { return ""; }
    MultimapType GetSaveFileExtensionsMap() override { return {}; }
  };
}

TEST(CoreObjectFactory, NodesGetMappersFromTheLatestFactoryThatHasOne)
{
  auto factory = CoreObjectFactory::GetInstance();
  auto first = TestFactory::New();
  first->name = "first";
  first->bothSlots = true;
  auto second = TestFactory::New();
  second->name = "second";
  factory->RegisterExtraFactory(first);
  factory->RegisterExtraFactory(second);
  // A second registration must not add the factory again; the count of 2 below confirms it.
  factory->RegisterExtraFactory(second);  // counted once

  auto node = DataNode::New();
  EXPECT_EQ(node->GetMapper(1), nullptr);  // no data: no mapper, nothing kept
  node->SetData(Surface::New());
  auto* mapper = dynamic_cast<SlotMapper*>(node->GetMapper(1));
  ASSERT_NE(mapper, nullptr);
  // second was registered last, so it wins slot 1 over first.
  EXPECT_EQ(mapper->maker, "second");
  EXPECT_EQ(mapper->GetDataNode(), node.GetPointer());
  EXPECT_EQ(node->GetMapper(1), mapper);  // created once
  auto* mapper3D = dynamic_cast<SlotMapper*>(node->GetMapper(2));
  ASSERT_NE(mapper3D, nullptr);
  // second declines slot 2, so the lookup falls through to first.
  EXPECT_EQ(mapper3D->maker, "first");
  EXPECT_EQ(node->GetMapper(3), nullptr);

  // A slot cleared on purpose stays empty; an explicit mapper is kept.
  node->SetMapper(2, nullptr);
  EXPECT_EQ(node->GetMapper(2), nullptr);
  auto own = SlotMapper::New();
  node->SetMapper(1, own);
  EXPECT_EQ(node->GetMapper(1), own.GetPointer());

  EXPECT_EQ(factory->GetFileExtensionsMap().count("*.axa"), 2u);  // one entry per factory
  factory->UnRegisterExtraFactory(second);
  factory->UnRegisterExtraFactory(first);
  auto other = DataNode::New();
  other->SetData(Surface::New());
  // With both factories unregistered, nothing makes a slot 1 mapper for a surface.
  EXPECT_EQ(other->GetMapper(1), nullptr);
}

TEST(CoreObjectFactory, DefaultPropertiesKeepWhatTheNodeHas)
{
  auto factory = CoreObjectFactory::GetInstance();
  auto extra = TestFactory::New();
  extra->name = "extra";
  factory->RegisterExtraFactory(extra);

  const unsigned int dims[3] = {4, 4, 2};
  auto image = test::MakeImage<short>(3, dims);
  auto node = DataNode::New();
  node->SetData(image);
  // Set before the defaults so the test can check they keep it.
  node->SetBoolProperty("visible", false);
  factory->SetDefaultProperties(node);
  bool value = true;
  EXPECT_TRUE(node->GetBoolProperty("binary", value));
  EXPECT_FALSE(value);
  EXPECT_TRUE(node->GetBoolProperty("visible", value));
  EXPECT_FALSE(value);  // kept
  float color[3];
  EXPECT_TRUE(node->GetColor(color));
  EXPECT_EQ(color[1], 1.0f);  // the framework's white came first and is kept
  EXPECT_EQ(color[0], 1.0f);
  float opacity = 0;
  EXPECT_TRUE(node->GetFloatProperty("opacity", opacity));
  EXPECT_EQ(opacity, 1.0f);
  int layer = -1;
  EXPECT_TRUE(node->GetIntProperty("layer", layer));
  EXPECT_EQ(layer, 0);
  auto* levelWindow = dynamic_cast<LevelWindowProperty*>(node->GetProperty("levelwindow"));
  ASSERT_NE(levelWindow, nullptr);
  // The default level window must span a non-empty range.
  EXPECT_LT(levelWindow->GetLevelWindow().GetRangeMin(), levelWindow->GetLevelWindow().GetRangeMax());
  std::string madeBy;
  EXPECT_TRUE(node->GetStringProperty("made by", madeBy));

  // A node without data gets no "binary" default.
  auto empty = DataNode::New();
  factory->SetDefaultProperties(empty);
  EXPECT_EQ(empty->GetProperty("binary"), nullptr);
  factory->UnRegisterExtraFactory(extra);
}

TEST(CoreObjectFactory, ImagesNotBinaryGetTheGreyRampTheImageMapperDrawsWith)
{
  const unsigned int dims[3] = {4, 4, 2};
  using Made = BaseData::Pointer;
  auto jet = LookupTable::New();
  jet->SetType(LookupTable::JET);
  struct Case
  {
    const char* name;
    std::function<Made()> data;
    bool binary;  // set on the node before the defaults
    bool grey;    // the default grey table expected
  };
  const unsigned int dims4[4] = {2, 2, 2, 3};
  // Binary images and surfaces get no table; grey, 4-D float and RGB images all expect the grey
  // ramp.
  const Case cases[] = {
    {"grey short image", [&]() -> Made { return test::MakeImage<short>(3, dims); }, false, true},
    {"float 4-D image", [&]() -> Made { return test::MakeImage<float>(4, dims4); }, false, true},
    {"RGB image",
     [&]() -> Made {
       auto image = Image::New();
       image->Initialize(MakePixelType<itk::RGBPixel<unsigned char>>(), 3, dims);
       return image;
     },
     false, true},
    {"binary image", [&]() -> Made { return test::MakeImage<unsigned char>(3, dims); }, true, false},
    {"surface", []() -> Made { return Surface::New(); }, false, false},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    auto node = DataNode::New();
    node->SetData(c.data());
    if (c.binary)
      node->SetBoolProperty("binary", true);
    CoreObjectFactory::GetInstance()->SetDefaultProperties(node);
    auto* property = dynamic_cast<LookupTableProperty*>(node->GetProperty("LookupTable"));
    if (!c.grey)
    {
      EXPECT_EQ(node->GetProperty("LookupTable"), nullptr);
      continue;
    }
    ASSERT_NE(property, nullptr);
    const LookupTable* lut = property->GetLookupTable();
    ASSERT_NE(lut, nullptr);
    EXPECT_EQ(lut->GetActiveType(), LookupTable::GRAYSCALE);
    EXPECT_EQ(lut->GetActiveTypeAsString(), "Grayscale");
    vtkLookupTable* table = lut->GetVtkLookupTable();
    ASSERT_EQ(table->GetNumberOfTableValues(), 256);
    for (vtkIdType i = 0; i < 256; ++i)
    {
      const unsigned char* entry = table->GetPointer(i);
      // Entry i must be (i, i, i, 255), so entry 128 is a fully opaque mid grey.
      ASSERT_TRUE(entry[0] == i && entry[1] == i && entry[2] == i && entry[3] == 255) << "entry " << i;
    }
  }

  // A table the node has is kept, and each node gets a table of its own.
  auto own = DataNode::New();
  own->SetData(test::MakeImage<short>(3, dims));
  own->SetProperty("LookupTable", LookupTableProperty::New(jet));
  CoreObjectFactory::GetInstance()->SetDefaultProperties(own);
  // The node's own jet table survives SetDefaultProperties unchanged.
  EXPECT_EQ(dynamic_cast<LookupTableProperty*>(own->GetProperty("LookupTable"))->GetLookupTable(), jet);
  auto first = DataNode::New();
  auto second = DataNode::New();
  first->SetData(test::MakeImage<short>(3, dims));
  second->SetData(test::MakeImage<short>(3, dims));
  CoreObjectFactory::GetInstance()->SetDefaultProperties(first);
  CoreObjectFactory::GetInstance()->SetDefaultProperties(second);
  // Each node gets a distinct table, so changing one node's table leaves the other's alone.
  EXPECT_NE(dynamic_cast<LookupTableProperty*>(first->GetProperty("LookupTable"))->GetLookupTable(),
            dynamic_cast<LookupTableProperty*>(second->GetProperty("LookupTable"))->GetLookupTable());
}
