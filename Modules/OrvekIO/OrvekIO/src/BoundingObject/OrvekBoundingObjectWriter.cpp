/*
 * Writes a bounding object as XML in the layout the reader reads back, provided the factory knows
 * its class name. The layout is a "mitkBoundingObject" root with the type, an "origin" element
 * with x, y and z, and a "WorldTransformMatrix" of three "Row" elements with col1 to col3. A
 * missing input or an unknown type is logged and nothing is written. The document is printed into
 * a file opened here, so a print failure and a close failure are told apart; each is thrown with
 * the path.
 */
#include "BoundingObject/OrvekBoundingObjectWriter.h"

#include "OrvekIOMimeTypes.h"
#include "OrvekWrittenFile.h"

#include <OrvekBoundingObjectFactory.h>

#include <mitkBaseData.h>
#include <mitkException.h>
#include <mitkLocaleSwitch.h>
#include <mitkLog.h>

#include <tinyxml2.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace Orvek
{
  namespace IO
  {
    BoundingObjectWriter::BoundingObjectWriter()
      : mitk::AbstractFileWriter("BoundingObject", GetBoundingObjectMimeType(), GetBoundingObjectDescription())
    {
      RegisterService();
    }

    BoundingObjectWriter::BoundingObjectWriter(const BoundingObjectWriter& other) : mitk::AbstractFileWriter(other) {}
    BoundingObjectWriter::~BoundingObjectWriter() = default;
    BoundingObjectWriter* BoundingObjectWriter::Clone() const { return new BoundingObjectWriter(*this); }

    void BoundingObjectWriter::Write()
    {
      const mitk::BaseData* input = GetInput();
      // An absent input gives an empty name, which goes through the same factory check as any
      // other.
      const std::string type = input ? input->GetNameOfClass() : "";
      if (!BoundingObject::BoundingObjectFactory::get().typeExists(type))
      {
        MITK_ERROR << "This BoundingObject type is not supported.See BoundingObjectWriter.";
        return;
      }
      // Numbers are printed with '.' as the decimal point under any user locale.
      mitk::LocaleSwitch localeSwitch("C");
      const mitk::BaseGeometry* geometry = input->GetGeometry(0);

      tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
      tinyxml2::XMLElement* root = document.NewElement("mitkBoundingObject");
      root->SetAttribute("type", type.c_str());
      document.InsertEndChild(root);
      WriteOrigin(root, geometry);
      WriteWorldTransform(root, geometry);

      // The document's own SaveFile does not tell whether its file was written whole.
      const std::string location = GetOutputLocation();
      // Mode "w" creates the file or truncates an existing one.
      std::FILE* file = std::fopen(location.c_str(), "w");
      if (!file)
        mitkThrow() << "Could not write \"" << location << "\": " << std::strerror(errno);
      errno = 0;
      // false selects indented rather than compact output.
      const bool printed = document.SaveFile(file, false) == tinyxml2::XML_SUCCESS;
      const int error = CloseWrittenFile(file);
      // Left for the caller (IOUtil::Save tells a full disk by it).
      errno = error;
      // A print failure is reported before a close error, with the document's own message.
      if (!printed)
        mitkThrow() << "Could not write \"" << location << "\": "
                    << (document.ErrorStr() ? document.ErrorStr() : "unknown error");
      if (error)
        mitkThrow() << "Could not write \"" << location << "\": " << std::strerror(error);
      MITK_INFO << "Bounding object written to " << location;
    }

    void BoundingObjectWriter::WriteOrigin(tinyxml2::XMLElement* parent, const mitk::BaseGeometry* geometry)
    {
      const mitk::Point3D origin = geometry->GetOrigin();
      tinyxml2::XMLElement* element = parent->GetDocument()->NewElement("origin");
      element->SetAttribute("x", origin[0]);
      element->SetAttribute("y", origin[1]);
      element->SetAttribute("z", origin[2]);
      parent->InsertEndChild(element);
    }

    void BoundingObjectWriter::WriteWorldTransform(tinyxml2::XMLElement* parent, const mitk::BaseGeometry* geometry)
    {
      // Only the 3x3 part of the transform is written; its translation is stored as the origin.
      // Row r holds matrix[r][0], [1] and [2] as col1, col2 and col3, which the reader puts back
      // into matrix[r].
      const mitk::Matrix3D matrix = geometry->GetMatrix();
      tinyxml2::XMLElement* element = parent->GetDocument()->NewElement("WorldTransformMatrix");
      for (unsigned int r = 0; r < 3; ++r)
      {
        tinyxml2::XMLElement* row = parent->GetDocument()->NewElement("Row");
        row->SetAttribute("col1", matrix[r][0]);
        row->SetAttribute("col2", matrix[r][1]);
        row->SetAttribute("col3", matrix[r][2]);
        element->InsertEndChild(row);
      }
      parent->InsertEndChild(element);
    }
  }
}
