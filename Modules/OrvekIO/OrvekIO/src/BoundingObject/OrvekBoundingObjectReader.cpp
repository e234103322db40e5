/*
 * Reads an XML file whose root element carries a "type" attribute naming a bounding object kind
 * the factory knows, creates one such object, and sets its first geometry from the file: first the
 * index-to-world transform from "WorldTransformMatrix", then the origin from "origin". DoRead
 * loads the document under the C locale and throws when it cannot be loaded. ReadDocument gives an
 * empty list when the root or its type is missing, or when the factory does not know the type. A
 * missing element leaves that part of the geometry as the factory made it, and every number goes
 * through ReadRunningValues.
 */
#include "BoundingObject/OrvekBoundingObjectReader.h"

#include "OrvekIOMimeTypes.h"

#include <OrvekBoundingObjectFactory.h>

#include <mitkBoundingObject.h>
#include <mitkException.h>
#include <mitkLocaleSwitch.h>
#include <mitkLog.h>

#include <tinyxml2.h>

#include <cmath>

namespace Orvek
{
  namespace IO
  {
    namespace
    {
      // Larger numbers count as unreadable: inverting the geometry squares its entries, and
      // infinity or NaN there aborts or never ends.
      constexpr double MaxMagnitude = 1e100;

      // Reads the named attributes in order into values; a missing or unreadable attribute
      // repeats the value before it (0 for the first).
      template <std::size_t N>
      void ReadRunningValues(const tinyxml2::XMLElement* element, const char* const (&names)[N], double* values)
      {
        // Starts at 0 so that a missing first attribute gives 0; for col1="2", col2 absent and
        // col3="5" the row becomes 2, 2, 5.
        double running = 0;
        for (std::size_t i = 0; i < N; ++i)
        {
          double value = 0;
          // An attribute that does not parse, or whose magnitude exceeds MaxMagnitude, keeps the
          // running value; NaN fails the comparison and is dropped as well.
          if (element->QueryDoubleAttribute(names[i], &value) == tinyxml2::XML_SUCCESS &&
              std::abs(value) <= MaxMagnitude)
            running = value;
          values[i] = running;
        }
      }
    }

    BoundingObjectReader::BoundingObjectReader()
      : mitk::AbstractFileReader(GetBoundingObjectMimeType(), GetBoundingObjectDescription())
    {
      RegisterService();
    }

    BoundingObjectReader::BoundingObjectReader(const BoundingObjectReader& other) : mitk::AbstractFileReader(other) {}
    BoundingObjectReader::~BoundingObjectReader() = default;
    BoundingObjectReader* BoundingObjectReader::Clone() const { return new BoundingObjectReader(*this); }

    std::vector<itk::SmartPointer<mitk::BaseData>> BoundingObjectReader::DoRead()
    {
      // Keeps '.' as the decimal point while the attributes are parsed, whatever the user's
      // locale.
      mitk::LocaleSwitch localeSwitch("C");
      const std::string location = GetInputLocation();
      tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
      if (document.LoadFile(location.c_str()) != tinyxml2::XML_SUCCESS)
        mitkThrow() << "Could not open file " << location << " for reading.";
      return ReadDocument(document);
    }

    std::vector<itk::SmartPointer<mitk::BaseData>> BoundingObjectReader::ReadDocument(
      const tinyxml2::XMLDocument& document)
    {
      // The root's element name is not checked; only its type attribute counts.
      const tinyxml2::XMLElement* root = document.FirstChildElement();
      const char* type = root ? root->Attribute("type") : nullptr;
      if (!type)
        return {};
      auto& factory = BoundingObject::BoundingObjectFactory::get();
      if (!factory.typeExists(type))
      {
        MITK_ERROR << "This BoundingObject type is not supported. See BoundingObjectWriter.\n"
                   << __FILE__ << "  line " << __LINE__;
        return {};
      }
      mitk::BoundingObject::Pointer object = factory.createBoundingObject(type);
      // The transform first: the origin then sets its translation.
      ReadWorldTransform(object, root);
      ReadOrigin(object, root);
      MITK_INFO << "Bounding object read";
      return {object.GetPointer()};
    }

    // Without the element the geometry keeps its transform. Rows that are not present stay zero,
    // rows past the third are ignored, and each row restarts its running values at 0. The new
    // transform has no translation; ReadOrigin supplies it.
    void BoundingObjectReader::ReadWorldTransform(mitk::BoundingObject* object, const tinyxml2::XMLElement* root)
    {
      const tinyxml2::XMLElement* element = root->FirstChildElement("WorldTransformMatrix");
      if (!element)
        return;
      static const char* const columns[] = {"col1", "col2", "col3"};
      mitk::AffineTransform3D::MatrixType matrix;
      matrix.Fill(0);
      const tinyxml2::XMLElement* row = element->FirstChildElement("Row");
      for (unsigned int r = 0; r < 3 && row; ++r, row = row->NextSiblingElement("Row"))
        ReadRunningValues(row, columns, matrix[r]);
      auto transform = mitk::AffineTransform3D::New();
      transform->SetMatrix(matrix);
      object->GetGeometry(0)->SetIndexToWorldTransform(transform);
    }

    // Without the element the origin stays as ReadWorldTransform left it; x, y and z follow the
    // running-value rule, so x="4" alone gives the origin 4, 4, 4.
    void BoundingObjectReader::ReadOrigin(mitk::BoundingObject* object, const tinyxml2::XMLElement* root)
    {
      const tinyxml2::XMLElement* element = root->FirstChildElement("origin");
      if (!element)
        return;
      static const char* const axes[] = {"x", "y", "z"};
      double values[3];
      ReadRunningValues(element, axes, values);
      mitk::Point3D origin;
      for (unsigned int i = 0; i < 3; ++i)
        origin[i] = values[i];
      object->GetGeometry(0)->SetOrigin(origin);
    }
  }
}
