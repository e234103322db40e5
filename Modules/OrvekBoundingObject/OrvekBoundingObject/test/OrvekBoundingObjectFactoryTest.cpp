/*
 * Tests the factory's name lookup and its selection dialog with gtest, driving the modal
 * QInputDialog from a timer so that each test runs unattended. Names must match exactly, and the
 * singleton must have the same address here and through OrvekFactoryProbe. The dialog must list
 * only the kinds not excluded, in the factory's order, with the first preselected.
 */
#include "OrvekBoundingObjectFactory.h"

#include <mitkCone.h>
#include <mitkCuboid.h>
#include <mitkCylinder.h>
#include <mitkEllipsoid.h>
#include <mitkProperties.h>

#include <QApplication>
#include <QInputDialog>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

// Defined in OrvekFactoryProbe.cpp, so the address it returns is taken by code compiled apart from
// this test.
Orvek::BoundingObject::BoundingObjectFactory* OrvekFactoryProbe();

using Orvek::BoundingObject::BoundingObjectFactory;

namespace
{
  // Runs the action on the selection dialog once it is shown, then lets the dialog return.
  void WhenDialogShows(const std::function<void(QInputDialog*)>& action)
  {
    // The lambda holds a shared pointer to itself, so it stays alive across the retries it
    // schedules.
    auto attempt = std::make_shared<std::function<void()>>();
    *attempt = [action, attempt] {
      auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
      if (!dialog)
      {
        // The dialog is not up yet, so the check is tried again every 10 ms until getItem has
        // shown it.
        QTimer::singleShot(10, *attempt);
        return;
      }
      action(dialog);
    };
    // A zero timer fires only once an event loop runs, which here is inside the modal getItem call
    // that follows.
    QTimer::singleShot(0, *attempt);
  }
}

TEST(BoundingObjectFactory, CreatesKindsByExactName)
{
  BoundingObjectFactory factory;
  struct Case
  {
    const char* name;
    const char* expectedClass; // null: no object
  };
  // Lowercase, empty, the base class name and a trailing space all miss, so only an exact match
  // counts.
  const Case cases[] = {
    {"Cuboid", "Cuboid"}, {"Ellipsoid", "Ellipsoid"}, {"Cylinder", "Cylinder"}, {"Cone", "Cone"},
    {"cylinder", nullptr}, {"", nullptr},          {"BoundingObject", nullptr}, {"Cone ", nullptr},
  };
  for (const auto& c : cases)
  {
    auto object = factory.createBoundingObject(c.name);
    if (c.expectedClass)
    {
      ASSERT_TRUE(object.IsNotNull()) << c.name;
      EXPECT_STREQ(object->GetNameOfClass(), c.expectedClass);
      EXPECT_EQ(factory.typeExists(c.name), true) << c.name;
    }
    else
    {
      EXPECT_TRUE(object.IsNull()) << c.name;
      EXPECT_EQ(factory.typeExists(c.name), false) << c.name;
    }
  }
  EXPECT_NE(dynamic_cast<mitk::Cylinder*>(factory.createBoundingObject("Cylinder").GetPointer()), nullptr);
  // Each call gives a new object.
  EXPECT_NE(factory.createBoundingObject("Cone"), factory.createBoundingObject("Cone"));
  // The embedded null makes a five-character string that differs from "Cone", so the comparison
  // uses the whole std::string.
  EXPECT_FALSE(factory.typeExists(std::string("Cone\0", 5)));
}

TEST(BoundingObjectFactory, EveryLibraryReachesTheSameInstance)
{
  EXPECT_EQ(&BoundingObjectFactory::get(), &BoundingObjectFactory::get());
  EXPECT_EQ(OrvekFactoryProbe(), &BoundingObjectFactory::get());
}

TEST(BoundingObjectFactory, DialogOffersTheKindsNotExcluded)
{
  struct Case
  {
    const char* name;
    QList<QString> excluded;
    QStringList offered;
  };
  // Exclusion is case-sensitive: "cone" removes nothing while "Cuboid" removes the cuboid.
  const Case cases[] = {
    {"none excluded", {}, {"Cuboid", "Ellipsoid", "Cylinder", "Cone"}},
    {"round kinds excluded", {"Cone", "Cylinder"}, {"Cuboid", "Ellipsoid"}},
    {"case matters", {"cone", "Cuboid"}, {"Ellipsoid", "Cylinder", "Cone"}},
  };
  for (const auto& c : cases)
  {
    QStringList items;
    QString current, title, label;
    bool editable = true;
    WhenDialogShows([&](QInputDialog* dialog) {
      items = dialog->comboBoxItems();
      current = dialog->textValue();
      title = dialog->windowTitle();
      label = dialog->labelText();
      editable = dialog->isComboBoxEditable();
      // Accepting without changing anything keeps the preselected item at index 0.
      dialog->accept();
    });
    auto node = BoundingObjectFactory::get().CreateBoundingObjectFromDialog(nullptr, true, c.excluded);
    EXPECT_EQ(items, c.offered) << c.name;
    EXPECT_EQ(current, c.offered.front()) << c.name;
    EXPECT_EQ(title, "Select Bounding Object");
    EXPECT_EQ(label, "Type of Bounding Object:");
    EXPECT_FALSE(editable);
    ASSERT_TRUE(node.IsNotNull()) << c.name;
    // The created object's class name must equal the first offered name, tying the dialog text to
    // the kind that is built.
    EXPECT_STREQ(node->GetData()->GetNameOfClass(), c.offered.front().toUtf8().constData());
    bool helper = false;
    // This is the property key the node helper sets from the helperObject flag.
    EXPECT_TRUE(node->GetBoolProperty("helper object", helper));
    EXPECT_TRUE(helper);
    EXPECT_EQ(node->GetName(), "Orvek.BoundingObject.BoundingObject");
  }
}

TEST(BoundingObjectFactory, DialogChoiceAndCancel)
{
  WhenDialogShows([](QInputDialog* dialog) {
    // Setting the text value picks the Cylinder item in the non-editable list.
    dialog->setTextValue("Cylinder");
    dialog->accept();
  });
  auto chosen = BoundingObjectFactory::get().CreateBoundingObjectFromDialog(nullptr, false, {});
  ASSERT_TRUE(chosen.IsNotNull());
  EXPECT_NE(dynamic_cast<mitk::Cylinder*>(chosen->GetData()), nullptr);

  WhenDialogShows([](QInputDialog* dialog) { dialog->reject(); });
  EXPECT_TRUE(BoundingObjectFactory::get().CreateBoundingObjectFromDialog(nullptr, false, {}).IsNull());

  // Everything excluded: an empty list, and accepting it matches no kind.
  QStringList items{"not read"};
  WhenDialogShows([&](QInputDialog* dialog) {
    items = dialog->comboBoxItems();
    dialog->accept();
  });
  auto none = BoundingObjectFactory::get().CreateBoundingObjectFromDialog(nullptr, false,
                                                                          {"Cuboid", "Ellipsoid", "Cylinder", "Cone"});
  EXPECT_TRUE(items.isEmpty());
  EXPECT_TRUE(none.IsNull());
}
