/*
 * Maps four selection-object kind names, in a fixed order, to new mitk bounding objects, and lets
 * a user pick one of them from a modal list dialog. The name list set in the constructor drives
 * every lookup: its position picks the case in createBoundingObject, and it is the source of the
 * dialog's items. The dialog path ends by wrapping the created object in a node through
 * GetNewBoundingObjectNode, so a rejected dialog or an unmatched name gives a null node.
 */
#include "OrvekBoundingObjectFactory.h"

#include "OrvekBoundingObjectNodes.h"

#include <mitkCone.h>
#include <mitkCuboid.h>
#include <mitkCylinder.h>
#include <mitkEllipsoid.h>

#include <QInputDialog>
#include <QObject>
#include <QStringList>

namespace Orvek
{
  namespace BoundingObject
  {
    BoundingObjectFactory& BoundingObjectFactory::get()
    {
      // A function-local static is built on the first call, thread-safely under C++11 rules, and
      // is the one instance every caller of get shares.
      static BoundingObjectFactory instance;
      return instance;
    }

    BoundingObjectFactory::BoundingObjectFactory() : m_Types{"Cuboid", "Ellipsoid", "Cylinder", "Cone"} {}

    BoundingObjectFactory::~BoundingObjectFactory() = default;

    itk::SmartPointer<mitk::BoundingObject> BoundingObjectFactory::createBoundingObject(const std::string& type)
    {
      for (std::size_t i = 0; i < m_Types.size(); ++i)
      {
        if (m_Types[i] != type)
          continue;
        // The position in m_Types chooses the kind, so the constructor's list and these cases must
        // stay in the same order; for example "Cylinder" sits at index 2 and gives case 2.
        switch (i)
        {
          case 0:
            return mitk::Cuboid::New().GetPointer();
          case 1:
            return mitk::Ellipsoid::New().GetPointer();
          case 2:
            return mitk::Cylinder::New().GetPointer();
          case 3:
            return mitk::Cone::New().GetPointer();
          default:
            return nullptr;
        }
      }
      return nullptr;
    }

    bool BoundingObjectFactory::typeExists(const std::string& type) const
    {
      for (const auto& name : m_Types)
        if (name == type)
          return true;
      return false;
    }

    itk::SmartPointer<mitk::DataNode> BoundingObjectFactory::CreateBoundingObjectFromDialog(
      QWidget* parent, bool helperObject, const QList<QString>& excludedTypes)
    {
      QStringList items;
      for (const auto& name : m_Types)
      {
        const QString type = QString::fromUtf8(name.c_str());
        if (!excludedTypes.contains(type, Qt::CaseSensitive))
          items << QObject::tr(name.c_str());
      }

      bool accepted = false;
      const QString chosen = QInputDialog::getItem(parent, QObject::tr("Select Bounding Object"),
                                                   QObject::tr("Type of Bounding Object:"), items, 0, false,
                                                   &accepted);
      if (!accepted)
        return nullptr;
      // Accepting an empty list gives an empty string, which matches no name, so the object and
      // then the node come back null.
      auto object = createBoundingObject(chosen.toUtf8().toStdString());
      return GetNewBoundingObjectNode(object, helperObject);
    }
  }
}
