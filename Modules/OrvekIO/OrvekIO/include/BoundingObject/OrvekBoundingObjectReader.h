#pragma once

#include <mitkAbstractFileReader.h>

namespace mitk
{
  class BoundingObject;
}

namespace tinyxml2
{
  class XMLDocument;
  class XMLElement;
}

namespace Orvek
{
  namespace IO
  {
    // Reads one selection object (cuboid, ellipsoid, cylinder or cone) from a ".bdo" XML
    // document: its type, the origin and the 3x3 index-to-world matrix of time step 0. Numbers
    // are read in the "C" locale.
    class BoundingObjectReader : public mitk::AbstractFileReader
    {
    public:
      BoundingObjectReader();
      ~BoundingObjectReader() override;

      // The object a loaded document describes; empty when the root has no "type" or the
      // type is not one of the selection-object types (that case is logged).
      static std::vector<itk::SmartPointer<mitk::BaseData>> ReadDocument(const tinyxml2::XMLDocument& document);

      // Sets the object's index-to-world transform from the root's "WorldTransformMatrix"
      // (offset zero); no such element leaves the geometry unchanged.
      static void ReadWorldTransform(mitk::BoundingObject* object, const tinyxml2::XMLElement* root);
      // Sets the object's origin from the root's "origin"; no such element changes nothing.
      static void ReadOrigin(mitk::BoundingObject* object, const tinyxml2::XMLElement* root);

    protected:
      BoundingObjectReader(const BoundingObjectReader& other);
      std::vector<itk::SmartPointer<mitk::BaseData>> DoRead() override;
      BoundingObjectReader* Clone() const override;
    };
  }
}
