#pragma once

#include <mitkBoundingObject.h>
#include <mitkDataNode.h>

#include <QList>
#include <QString>

#include <string>
#include <vector>

class QWidget;

namespace Orvek
{
  namespace BoundingObject
  {
    // Knows the selection-object kinds the system offers ("Cuboid", "Ellipsoid", "Cylinder",
    // "Cone": their class names) and creates them by name. One instance per process.
    class BoundingObjectFactory
    {
    public:
      // The process-wide factory, built on first use (shared by every library that calls it).
      static BoundingObjectFactory& get();

      BoundingObjectFactory();
      ~BoundingObjectFactory();

      // A new object of the kind, or null for a name that is not exactly one of the kinds.
      itk::SmartPointer<mitk::BoundingObject> createBoundingObject(const std::string& type);
      // True when the name is exactly one of the kinds (case matters).
      bool typeExists(const std::string& type) const;

      // Asks the user for a kind (the excluded ones are not offered), creates the object and a
      // node for it (see GetNewBoundingObjectNode). Null when the user cancels. Adds nothing
      // to any storage.
      itk::SmartPointer<mitk::DataNode> CreateBoundingObjectFromDialog(QWidget* parent, bool helperObject,
                                                                       const QList<QString>& excludedTypes);

      BoundingObjectFactory(const BoundingObjectFactory&) = delete;
      BoundingObjectFactory& operator=(const BoundingObjectFactory&) = delete;

    private:
      std::vector<std::string> m_Types;
    };
  }
}
