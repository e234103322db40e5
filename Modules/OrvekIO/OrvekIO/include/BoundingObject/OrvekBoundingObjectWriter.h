#pragma once

#include <mitkAbstractFileWriter.h>

namespace mitk
{
  class BaseGeometry;
}

namespace tinyxml2
{
  class XMLElement;
}

namespace Orvek
{
  namespace IO
  {
    // Writes a selection object as a ".bdo" XML document (see BoundingObjectReader). Objects
    // of other bounding-object classes are logged and not written.
    class BoundingObjectWriter : public mitk::AbstractFileWriter
    {
    public:
      BoundingObjectWriter();
      ~BoundingObjectWriter() override;

      // Fails with mitk::Exception when the document cannot be saved.
      void Write() override;

      // Append "origin" and "WorldTransformMatrix" for the geometry to the parent element.
      static void WriteOrigin(tinyxml2::XMLElement* parent, const mitk::BaseGeometry* geometry);
      static void WriteWorldTransform(tinyxml2::XMLElement* parent, const mitk::BaseGeometry* geometry);

    protected:
      BoundingObjectWriter(const BoundingObjectWriter& other);
      BoundingObjectWriter* Clone() const override;
    };
  }
}
