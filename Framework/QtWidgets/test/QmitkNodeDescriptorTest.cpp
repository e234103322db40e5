/*
 * Checks how the node descriptor manager, a process-wide singleton, matches descriptors to data
 * nodes and finds them by class name. GetDescriptors lists every descriptor whose predicate
 * accepts a node, and the tests expect "Unknown" last. GetDescriptor returns the matching
 * descriptor added last, and falls back to the "Unknown" descriptor. The fixture registers test
 * descriptors through Add and unregisters them in TearDown, so each test starts from the
 * framework's descriptors only.
 */
#include <QmitkNodeDescriptorManager.h>

#include <mitkNodePredicateDataType.h>
#include <mitkNodePredicateProperty.h>
#include <mitkStringProperty.h>
#include <mitkSurface.h>
#include <mitkTestingData.h>

#include <gtest/gtest.h>

namespace
{
  // Keeps list order, so a whole match list can be compared with a single QStringList.
  QStringList Names(const QList<QmitkNodeDescriptor*>& descriptors)
  {
    QStringList names;
    for (auto* d : descriptors)
      names << d->GetNameOfClass();
    return names;
  }

  mitk::DataNode::Pointer SmallImageNode()
  {
    auto image = mitk::Image::New();
    const unsigned int dims[3] = {2, 2, 2};
    image->Initialize(mitk::MakeScalarPixelType<unsigned char>(), 3, dims);
    return mitk::test::MakeNode(image, "image");
  }

  // Registers descriptors for one test and removes them afterwards.
  class NodeDescriptorManager : public ::testing::Test
  {
  protected:
    // The descriptor has no Qt parent. It is recorded in added so TearDown can unregister and
    // delete it. A null predicate is accepted, as the "NoPredicate" case shows.
    QmitkNodeDescriptor* Add(const char* name, mitk::NodePredicateBase* predicate, const QString& icon = QString())
    {
      auto* descriptor = new QmitkNodeDescriptor(name, icon, predicate, nullptr);
      manager->AddDescriptor(descriptor);
      added.push_back(descriptor);
      return descriptor;
    }
    void TearDown() override
    {
      // Each descriptor is removed before it is deleted, so the singleton never keeps a pointer to
      // freed memory for later tests.
      for (auto* d : added)
      {
        manager->RemoveDescriptor(d);
        delete d;
      }
    }
    QmitkNodeDescriptorManager* manager = QmitkNodeDescriptorManager::GetInstance();
    std::vector<QmitkNodeDescriptor*> added;
  };
}

// A node without data and a surface with no own descriptor still match "Unknown". A null node
// matches nothing. A lookup by an unknown class name gives null.
TEST_F(NodeDescriptorManager, FrameworkDescriptorsImageAndUnknown)
{
  auto image = SmallImageNode();
  auto surface = mitk::test::MakeNode(mitk::Surface::New(), "surface");
  auto empty = mitk::DataNode::New();
  EXPECT_EQ(Names(manager->GetDescriptors(image.GetPointer())), QStringList({"Image", "Unknown"}));
  EXPECT_EQ(Names(manager->GetDescriptors(surface.GetPointer())), QStringList({"Unknown"}));
  EXPECT_EQ(Names(manager->GetDescriptors(empty.GetPointer())), QStringList({"Unknown"}));
  EXPECT_TRUE(manager->GetDescriptors(nullptr).isEmpty());
  EXPECT_EQ(manager->GetDescriptor(image.GetPointer())->GetNameOfClass(), "Image");
  EXPECT_EQ(manager->GetDescriptor(surface.GetPointer()), manager->GetUnknownDataNodeDescriptor());
  EXPECT_EQ(manager->GetDescriptor(QString("Unknown")), manager->GetUnknownDataNodeDescriptor());
  EXPECT_EQ(manager->GetDescriptor(QString("NoSuchClass")), nullptr);
  EXPECT_FALSE(manager->GetDescriptor(image.GetPointer())->GetIcon(image).isNull());
  EXPECT_FALSE(manager->GetUnknownDataNodeDescriptor()->GetIcon(surface).isNull());
}

TEST_F(NodeDescriptorManager, MatchingByPredicateWithDuplicateNamesAndPredicates)
{
  // A property predicate built from a name alone, with no value, matches any node that has the
  // property.
  auto fromDisk = mitk::NodePredicateProperty::New("full_path");
  auto* first = Add("LoadedFromDisk", fromDisk);
  auto* second = Add("LoadedFromDisk", mitk::NodePredicateProperty::New("full_path"));
  auto* surfaces = Add("Surface1", mitk::NodePredicateDataType::New("Surface"));
  auto* alsoSurfaces = Add("Surface2", mitk::NodePredicateDataType::New("Surface"), ":/QmitkQtWidgets/Image.xpm");
  Add("NoPredicate", nullptr);

  auto surface = mitk::test::MakeNode(mitk::Surface::New(), "surface");
  EXPECT_EQ(Names(manager->GetDescriptors(surface.GetPointer())), QStringList({"Surface1", "Surface2", "Unknown"}));
  // The icon comes from the descriptor added last among the matching ones.
  EXPECT_EQ(manager->GetDescriptor(surface.GetPointer()), alsoSurfaces);
  // Surface1 was added without an icon, so the surface's icon can only come from alsoSurfaces.
  EXPECT_TRUE(surfaces->GetIcon(surface).isNull());

  // Any "full_path", whatever its type or value, matches both descriptors of that name.
  surface->SetProperty("full_path", mitk::StringProperty::New(""));
  EXPECT_EQ(Names(manager->GetDescriptors(surface.GetPointer())),
            QStringList({"LoadedFromDisk", "LoadedFromDisk", "Surface1", "Surface2", "Unknown"}));
  auto image = SmallImageNode();
  // An int property counts as well, and the framework "Image" descriptor still comes first.
  image->SetIntProperty("full_path", 3);
  EXPECT_EQ(Names(manager->GetDescriptors(image.GetPointer())),
            QStringList({"Image", "LoadedFromDisk", "LoadedFromDisk", "Unknown"}));

  // Name lookup returns the first of the two descriptors registered under "LoadedFromDisk".
  EXPECT_EQ(manager->GetDescriptor(QString("LoadedFromDisk")), first);
  EXPECT_EQ(manager->GetDescriptors(QString("LoadedFromDisk")), QList<QmitkNodeDescriptor*>({first, second}));
  // A descriptor registered with a null predicate rejects the node.
  EXPECT_FALSE(manager->GetDescriptor(QString("NoPredicate"))->CheckNode(image));

  // Adding twice keeps one entry; removing gives the descriptor back.
  manager->AddDescriptor(first);
  EXPECT_EQ(manager->GetDescriptors(QString("LoadedFromDisk")).size(), 2);
  manager->RemoveDescriptor(second);
  // After removal the descriptor has no Qt parent, so the code that created it must delete it.
  EXPECT_EQ(second->parent(), nullptr);
  EXPECT_EQ(manager->GetDescriptors(QString("LoadedFromDisk")), QList<QmitkNodeDescriptor*>({first}));
}
