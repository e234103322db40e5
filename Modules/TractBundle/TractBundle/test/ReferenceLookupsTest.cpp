/*
 * Tests lookups that find an anatomy node and reference geometries in the data storage published
 * through DataStorageSingleton: GetAnatNode, GetTransformFromAnat and GetTransformFromTrk. Each
 * test fills its own storage and publishes it, or not, by assigning it to the singleton; TearDown
 * clears the singleton so later tests start unpublished.
 */
#include "TestFibers.h"

#include <DataStorageSingleton.h>
#include <TrackVisFiberReader.h>
#include <mitkFilteredFiberBundle.h>

#include <mitkDataNode.h>
#include <mitkDataStorage.h>
#include <mitkGeometry3D.h>
#include <mitkImage.h>
#include <mitkPixelType.h>
#include <mitkSurface.h>

#include <itkMetaDataObject.h>

#include <gtest/gtest.h>

namespace
{
  class ReferenceLookups : public ::testing::Test
  {
  protected:
    void SetUp() override { m_Storage = mitk::DataStorage::New(); }
    void TearDown() override { DataStorageSingleton::dataStorage = nullptr; }

    // The "Anat" bool property marks a node as anatomy, and the data is attached through a
    // dynamic_cast to BaseData.
    mitk::DataNode::Pointer Add(itk::DataObject* data, bool anat)
    {
      auto node = mitk::DataNode::New();
      node->SetData(dynamic_cast<mitk::BaseData*>(data));
      node->SetBoolProperty("Anat", anat);
      m_Storage->Add(node);
      return node;
    }

    static mitk::Image::Pointer Image()
    {
      auto image = mitk::Image::New();
      const unsigned int dims[3] = {3, 4, 5};
      image->Initialize(mitk::MakeScalarPixelType<short>(), 3, dims);
      return image;
    }

    static mitk::FilteredFiberBundle::Pointer TrkBundle(bool withKey)
    {
      auto bundle = mitk::FilteredFiberBundle::New();
      auto geometry = mitk::Geometry3D::New();
      if (withKey)
        itk::EncapsulateMetaData<double>(geometry->GetMetaDataDictionary(), "a0", 1.0);
      bundle->SetReferenceGeometry(geometry.GetPointer());
      return bundle;
    }

    mitk::DataStorage::Pointer m_Storage;
  };
} // namespace

TEST_F(ReferenceLookups, NothingBeforeTheStorageIsPublished)
{
  Add(Image(), true);
  // Nodes exist, but nothing is published, so every lookup returns null.
  EXPECT_EQ(GetAnatNode(), nullptr);
  EXPECT_EQ(GetTransformFromAnat(), nullptr);
  EXPECT_EQ(GetTransformFromTrk(), nullptr);
}

TEST_F(ReferenceLookups, Anatomy)
{
  DataStorageSingleton::dataStorage = m_Storage;
  EXPECT_EQ(GetAnatNode(), nullptr);
  auto image = Image();
  auto node = Add(image, true);
  // A node without the Anat flag is ignored.
  Add(Image(), false);
  EXPECT_EQ(GetAnatNode(), node.GetPointer());
  auto copy = GetTransformFromAnat();
  ASSERT_NE(copy, nullptr);
  // The transform is a copy: a different object, and moving its origin to 42 leaves the image's
  // origin at 0.
  EXPECT_NE(copy.GetPointer(), image->GetGeometry(0));
  mitk::Point3D origin;
  origin.Fill(42);
  copy->SetOrigin(origin);
  EXPECT_EQ(image->GetGeometry(0)->GetOrigin()[0], 0.0);

  // A second anatomy node makes both lookups return null.
  Add(Image(), true);
  EXPECT_EQ(GetAnatNode(), nullptr);
  EXPECT_EQ(GetTransformFromAnat(), nullptr);
}

TEST_F(ReferenceLookups, AnatomyThatIsNoImage)
{
  DataStorageSingleton::dataStorage = m_Storage;
  Add(mitk::Surface::New(), true);
  // An anatomy node that holds no image is still found, but it gives no transform.
  EXPECT_NE(GetAnatNode(), nullptr);
  EXPECT_EQ(GetTransformFromAnat(), nullptr);
}

TEST_F(ReferenceLookups, LoadedTrackVisBundle)
{
  DataStorageSingleton::dataStorage = m_Storage;
  auto upper = Add(TrkBundle(true), false);
  upper->SetStringProperty("full_path", "/x/a.TRK");
  auto noKey = Add(TrkBundle(false), false);
  noKey->SetStringProperty("full_path", "/x/b.trk");
  // Neither a ".TRK" path nor a geometry without "a0" is accepted.
  EXPECT_EQ(GetTransformFromTrk(), nullptr);
  auto bundle = TrkBundle(true);
  auto good = Add(bundle, false);
  good->SetStringProperty("full_path", "/x/c.trk");
  // Unlike the anatomy lookup, this returns the bundle's own reference geometry, not a copy.
  EXPECT_EQ(GetTransformFromTrk().GetPointer(), bundle->GetReferenceGeometry().GetPointer());
}
