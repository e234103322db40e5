// Selection objects to masks, images to binary regions and to multi-label segmentations, clicked
// in the data manager's context menu: the nodes the entries add, where they put them, and where
// they end with the engine filing them.
#include "ConvertToBinaryROIAction.h"
#include "EntryMenu.h"

#include <OrvekFiberEngineFixture.h>
#include <OrvekFiberTestVolumes.h>
#include <QmitkTestingGTest.h>
#include <QmitkTestingModalScript.h>
#include <OrvekPropertyKeys.h>

#include <mitkImageCast.h>
#include <mitkLabelSetImageConverter.h>
#include <mitkLevelWindowProperty.h>
#include <mitkMultiLabelSegmentation.h>
#include <mitkSurface.h>

#include <itkImage.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
  using AxonelViewTest::EntryMenu;
  using QmitkTesting::ModalScript;

  mitk::DataNode* Only(mitk::DataStorage* storage, const std::string& name)
  {
    mitk::DataNode* found = nullptr;
    const auto all = storage->GetAll();
    for (const auto& node : *all)
      if (node->GetName() == name)
      {
        EXPECT_EQ(found, nullptr) << "two nodes named " << name;
        found = node;
      }
    return found;
  }

  mitk::DataNode* ParentOf(mitk::DataStorage* storage, const mitk::DataNode* node)
  {
    const auto sources = storage->GetSources(node, nullptr, true);
    return sources->Size() > 0 ? sources->ElementAt(0).GetPointer() : nullptr;
  }

  bool BoolOf(const mitk::DataNode* node, const char* key)
  {
    bool value = false;
    return node->GetBoolProperty(key, value) && value;
  }

  // Values 0, 0.4, 0.5 and 3 at x = 0 to 3 of a 4 x 1 x 1 float image.
  mitk::DataNode::Pointer ThresholdSource(const char* name)
  {
    return OrvekFiberTest::MakeNode(OrvekFiberTest::MakeImage<float>({4, 1, 1}, {0.0f, 0.4f, 0.5f, 3.0f}), name);
  }

  // A region image: what "Convert to Multi-Label Segmentation" is offered on.
  mitk::DataNode::Pointer Mask(mitk::DataNode::Pointer node)
  {
    node->SetBoolProperty("binary", true);
    return node;
  }

  // The menu offers "Convert to binary ROI" on multi-label segmentations only; the entry still
  // converts any image it is given.
  void ConvertToBinaryROI(EntryMenu& menu, mitk::DataStorage* storage, const QList<mitk::DataNode::Pointer>& nodes)
  {
    EXPECT_FALSE(menu.Click(nodes, "Convert to binary ROI"));
    ConvertToBinaryROIAction action;
    action.SetDataStorage(storage);
    action.Run(nodes);
  }

  // A storage without the engine: the entries' own placement. A data manager over it.
  class Conversions : public ::testing::Test
  {
  protected:
    void SetUp() override
    {
      m_Anatomy = OrvekFiberTest::Engine::ImageNode("anat", false);
      m_Anatomy->SetBoolProperty(Orvek::PropertyKeys::Anat, true);
      m_Storage->Add(m_Anatomy);
    }

    bool Click(const QList<mitk::DataNode::Pointer>& nodes, const char* entry) { return m_Menu.Click(nodes, entry); }

    mitk::DataStorage::Pointer m_Storage = mitk::DataStorage::New();
    EntryMenu m_Menu{m_Storage};
    mitk::DataNode::Pointer m_Anatomy;
  };

  TEST_F(Conversions, BinaryRegionsOfImagesGoUnderTheRegionsNode)
  {
    // Without a "ROIs" node: at the top level.
    auto source = ThresholdSource("values");
    m_Storage->Add(source);
    ConvertToBinaryROI(m_Menu, m_Storage, {source});
    mitk::DataNode* converted = Only(m_Storage, "values (Binary ROI)");
    ASSERT_NE(converted, nullptr);
    EXPECT_EQ(ParentOf(m_Storage, converted), nullptr);
    itk::Image<unsigned char, 3>::Pointer values;
    mitk::CastToItkImage(dynamic_cast<const mitk::Image*>(converted->GetData()), values);
    std::vector<int> got;
    for (long x = 0; x < 4; ++x)
      got.push_back(values->GetPixel({{x, 0, 0}}));
    EXPECT_EQ(got, (std::vector<int>{0, 0, 1, 1}));
    for (const char* key : {"binary", "SelectionROI", "segmentation", "org.mitk.views.segmentation.ismask"})
      EXPECT_TRUE(BoolOf(converted, key)) << key;
    auto* levelWindow = dynamic_cast<mitk::LevelWindowProperty*>(converted->GetProperty("levelwindow"));
    ASSERT_NE(levelWindow, nullptr);
    EXPECT_EQ(levelWindow->GetLevelWindow().GetUpperWindowBound(), 1);

    // With one: under it. A surface is no image: a line on standard output and nothing made,
    // the other selected nodes are still converted.
    auto rois = mitk::DataNode::New();
    rois->SetStringProperty(Orvek::PropertyKeys::CategoryGroup, "ROIs");
    m_Storage->Add(rois);
    auto surface = OrvekFiberTest::MakeNode(mitk::Surface::New(), "surface");
    m_Storage->Add(surface);
    auto second = ThresholdSource("second");
    m_Storage->Add(second);
    testing::internal::CaptureStdout();
    ConvertToBinaryROI(m_Menu, m_Storage, {surface, second});
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("ConvertToBinaryROIAction: Node surface is neither an Image nor a MultiLabelSegmentation."),
              std::string::npos)
      << out;
    EXPECT_EQ(Only(m_Storage, "surface (Binary ROI)"), nullptr);
    mitk::DataNode* underRegions = Only(m_Storage, "second (Binary ROI)");
    ASSERT_NE(underRegions, nullptr);
    EXPECT_EQ(ParentOf(m_Storage, underRegions), rois.GetPointer());

    // A multi-label segmentation converts like an image.
    auto labels = mitk::ConvertImageToLabelSetImage(
      OrvekFiberTest::MakeImage<unsigned short>({2, 1, 1}, std::vector<unsigned short>{0, 2}));
    auto segmentation = OrvekFiberTest::MakeNode(labels, "labels");
    m_Storage->Add(segmentation);
    ASSERT_TRUE(Click({segmentation}, "Convert to binary ROI"));
    mitk::DataNode* fromLabels = Only(m_Storage, "labels (Binary ROI)");
    ASSERT_NE(fromLabels, nullptr);
    mitk::CastToItkImage(dynamic_cast<const mitk::Image*>(fromLabels->GetData()), values);
    EXPECT_EQ(values->GetPixel({{0, 0, 0}}), 0);
    EXPECT_EQ(values->GetPixel({{1, 0, 0}}), 1);
  }

  TEST_F(Conversions, MultiLabelSegmentationsGoUnderTheAnatomy)
  {
    auto mask = Mask(OrvekFiberTest::MakeNode(OrvekFiberTest::MakeImage<unsigned char>({2, 2, 1}, {0, 1, 2, 1}), "mask"));
    m_Storage->Add(mask);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(Click({mask}, "Convert to Multi-Label Segmentation"));
    std::string out = testing::internal::GetCapturedStdout();
    mitk::DataNode* converted = Only(m_Storage, "mask (Multi-Label)");
    ASSERT_NE(converted, nullptr);
    EXPECT_NE(dynamic_cast<mitk::MultiLabelSegmentation*>(converted->GetData()), nullptr);
    EXPECT_TRUE(BoolOf(converted, "SelectionROI"));
    EXPECT_EQ(ParentOf(m_Storage, converted), m_Anatomy.GetPointer());
    EXPECT_NE(out.find("ConvertToMultiLabelAction: Converted mask to Multi-Label Segmentation as child of anat."),
              std::string::npos)
      << out;

    // A value that is no label: a line and a box that say why, and the next node is still
    // converted.
    auto fractions = Mask(OrvekFiberTest::MakeNode(OrvekFiberTest::MakeImage<float>({2, 1, 1}, {0.5f, 1.0f}), "fractions"));
    auto second = Mask(OrvekFiberTest::MakeNode(OrvekFiberTest::MakeImage<unsigned char>({2, 1, 1}, {0, 1}), "second"));
    m_Storage->Add(fractions);
    m_Storage->Add(second);
    QString text;
    testing::internal::CaptureStdout();
    {
      ModalScript script({QmitkTesting::AnswerMessageBox("OK", &text)});
      EXPECT_TRUE(Click({fractions, second}, "Convert to Multi-Label Segmentation"));
    }
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("ConvertToMultiLabelAction: Exception: "), std::string::npos) << out;
    EXPECT_TRUE(text.contains("\"fractions\"") && text.contains("0.5")) << text.toStdString();
    EXPECT_EQ(Only(m_Storage, "fractions (Multi-Label)"), nullptr);
    EXPECT_NE(Only(m_Storage, "second (Multi-Label)"), nullptr);

    // Without an anatomy: the box of the precondition and the line, nothing made.
    m_Anatomy->SetBoolProperty(Orvek::PropertyKeys::Anat, false);
    testing::internal::CaptureStdout();
    {
      ModalScript script({QmitkTesting::AnswerMessageBox("OK", &text)});
      EXPECT_TRUE(Click({second}, "Convert to Multi-Label Segmentation"));
    }
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(text, "Can't run this action if you haven't loaded a reference anatomy.");
    EXPECT_NE(out.find("ConvertToMultiLabelAction: No reference anatomy selected in the Fiber Analysis plugin. Cannot convert."),
              std::string::npos)
      << out;
    EXPECT_NE(Only(m_Storage, "second (Multi-Label)"), nullptr) << "still only the first one";
  }

  // The entry is offered on every region; those that are no image are named in a box each, and
  // the images among them are still converted.
  TEST_F(Conversions, MultiLabelSegmentationsSayWhichRegionsAreNoImage)
  {
    auto box = OrvekFiberTest::MakeNode(OrvekFiberTest::MakeObject<mitk::Cuboid>({3, 3, 3}, {1, 1, 1}), "box");
    auto surface = OrvekFiberTest::MakeNode(mitk::Surface::New(), "surface");
    auto mask = Mask(OrvekFiberTest::MakeNode(OrvekFiberTest::MakeImage<unsigned char>({2, 1, 1}, {0, 1}), "mask"));
    for (const auto& node : {box, surface, mask})
      m_Storage->Add(node);
    QString first, second;
    testing::internal::CaptureStdout();
    {
      ModalScript script(
        {QmitkTesting::AnswerMessageBox("OK", &first), QmitkTesting::AnswerMessageBox("OK", &second)});
      EXPECT_TRUE(Click({box, surface, mask}, "Convert to Multi-Label Segmentation"));
    }
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(first, "Converting to a multi-label segmentation failed for \"box\": it is not an image");
    EXPECT_EQ(second, "Converting to a multi-label segmentation failed for \"surface\": it is not an image");
    EXPECT_EQ(Only(m_Storage, "box (Multi-Label)"), nullptr);
    EXPECT_EQ(Only(m_Storage, "surface (Multi-Label)"), nullptr);
    EXPECT_NE(Only(m_Storage, "mask (Multi-Label)"), nullptr);
  }

  TEST_F(Conversions, SelectionObjectsBecomeMasksOnTheAnatomysGrid)
  {
    auto cuboid = OrvekFiberTest::MakeNode(OrvekFiberTest::MakeObject<mitk::Cuboid>({3, 3, 3}, {1.5, 1.5, 1.5}), "box");
    m_Storage->Add(cuboid);
    ASSERT_TRUE(Click({cuboid}, "Create mask from Selection Object"));
    mitk::DataNode* mask = Only(m_Storage, "box mask");
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(ParentOf(m_Storage, mask), nullptr);
    const auto* image = dynamic_cast<const mitk::Image*>(mask->GetData());
    const auto* anatomy = dynamic_cast<const mitk::Image*>(m_Anatomy->GetData());
    ASSERT_NE(image, nullptr);
    for (int a = 0; a < 3; ++a)
      EXPECT_EQ(image->GetDimension(a), anatomy->GetDimension(a));
    itk::Image<unsigned char, 3>::Pointer values;
    mitk::CastToItkImage(image, values);
    EXPECT_EQ(values->GetPixel({{3, 3, 3}}), 1);
    EXPECT_EQ(values->GetPixel({{6, 6, 6}}), 0);

    // Without an anatomy: the box of the precondition, nothing made.
    m_Anatomy->SetBoolProperty(Orvek::PropertyKeys::Anat, false);
    QString text;
    {
      ModalScript script({QmitkTesting::AnswerMessageBox("OK", &text)});
      ASSERT_TRUE(Click({cuboid}, "Create mask from Selection Object"));
    }
    EXPECT_EQ(text, "Can't run this action if you haven't loaded a reference anatomy.");
    EXPECT_NE(Only(m_Storage, "box mask"), nullptr);
  }

  // With the analysis view open, the engine files the added nodes by kind.
  class FiledConversions : public OrvekFiberTest::Engine
  {
  protected:
    EntryMenu m_Menu{m_Storage};
  };

  TEST_F(FiledConversions, TheEngineFilesTheConvertedRegions)
  {
    auto anatomy = AddAnatomy();
    auto source = Add(Mask(OrvekFiberTest::MakeNode(OrvekFiberTest::MakeImage<unsigned char>({2, 2, 1}, {0, 1, 2, 1}), "labels")));
    testing::internal::CaptureStdout();
    EXPECT_TRUE(m_Menu.Click({source}, "Convert to Multi-Label Segmentation"));
    testing::internal::GetCapturedStdout();
    mitk::DataNode* converted = Only(m_Storage, "labels (Multi-Label)");
    ASSERT_NE(converted, nullptr);
    // Added under the anatomy, then moved by the engine under the "ROIs" node, where it files
    // every region.
    EXPECT_EQ(Parent(converted), m_Groups.m_ROIs.GetPointer());

    ConvertToBinaryROI(m_Menu, m_Storage, {source});
    mitk::DataNode* region = Only(m_Storage, "labels (Binary ROI)");
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(Parent(region), m_Groups.m_ROIs.GetPointer());
  }
} // namespace
