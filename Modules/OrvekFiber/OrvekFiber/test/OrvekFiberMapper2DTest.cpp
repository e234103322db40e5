// The 2D fiber mapper without a display: its properties and its index bookkeeping.
#include "MitkFiberMapper2D.h"
#include "OrvekFiberNodeData.h"
#include "mitkFiberShaderController.h"
#include "vtkFiberMapper.h"

#include <mitkDataNode.h>
#include <mitkProperties.h>

#include <gtest/gtest.h>

TEST(OrvekFiberMapper2D, DefaultPropertiesKeepWhatTheNodeSetupSet)
{
  auto node = mitk::DataNode::New();
  node->SetBoolProperty("Fiber2DfadeEFX", false);
  node->SetFloatProperty("Fiber2DSliceThickness", 2.5f);
  // With the last argument false, the fading flag and thickness set above keep their values, while
  // a property the node lacked, such as color, is still added.
  mitk::MitkFiberMapper2D::SetDefaultProperties(node, nullptr, false);
  bool fading = true;
  float thickness = 0;
  EXPECT_TRUE(node->GetBoolProperty("Fiber2DfadeEFX", fading));
  EXPECT_FALSE(fading);
  EXPECT_TRUE(node->GetFloatProperty("Fiber2DSliceThickness", thickness));
  EXPECT_FLOAT_EQ(thickness, 2.5f);
  EXPECT_NE(node->GetProperty("color"), nullptr);

  // With true the same call overwrites: fading turns back on and the thickness becomes 1.0 despite
  // the earlier 2.5.
  mitk::MitkFiberMapper2D::SetDefaultProperties(node, nullptr, true);
  EXPECT_TRUE(node->GetBoolProperty("Fiber2DfadeEFX", fading));
  EXPECT_TRUE(fading);
  EXPECT_TRUE(node->GetFloatProperty("Fiber2DSliceThickness", thickness));
  EXPECT_FLOAT_EQ(thickness, 1.0f);
}

TEST(OrvekFiberMapper2D, NamesAndCopiesWithoutIndexData)
{
  auto mapper = mitk::MitkFiberMapper2D::New();
  mapper->SetFiberMapperData(std::make_shared<Orvek::Fiber::FiberMapperData>());
  EXPECT_STREQ(mapper->GetNameOfClass(), "MitkFiberMapper2D");
  const itk::LightObject::Pointer another = mapper->CreateAnother();
  auto* other = dynamic_cast<mitk::MitkFiberMapper2D*>(another.GetPointer());
  ASSERT_NE(other, nullptr);
  // The mapper made by CreateAnother starts without index data even though the source mapper has
  // some, so a copy must be handed its own before it can draw anything.
  EXPECT_EQ(other->GetFiberMapperData(), nullptr);
  EXPECT_EQ(mapper->GetInput(), nullptr);

  auto gl = vtkSmartPointer<vtkFiberMapper>::New();
  EXPECT_STREQ(gl->GetClassName(), "vtkFiberMapper");
  EXPECT_TRUE(gl->IsA("vtkOpenGLPolyDataMapper"));
  EXPECT_EQ(gl->GetVBOShiftScaleMethod(), 0);
  auto controller = vtkSmartPointer<mitk::mitkFiberShaderController>::New();
  EXPECT_STREQ(controller->GetClassName(), "mitkFiberShaderController");
}
