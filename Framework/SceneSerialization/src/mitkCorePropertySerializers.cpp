/*
 * Implements the property serializers declared in the header and registers every serializer named
 * there. Writing casts the held property to its class and builds a fresh element; a failed cast
 * gives null. Reading checks the attributes it needs and returns null at the first one that is
 * missing or malformed, so a partly valid element never yields a property. The anonymous helpers
 * share one axis-name table, so clipping origins and normals are written and read under the same
 * attribute names.
 */
#include "mitkCorePropertySerializers.h"

#include "mitkSerializerMacros.h"

#include <vtkLookupTable.h>

#include <cstring>
#include <vector>

namespace mitk
{
  namespace
  {
    // Shared by TripleElement and ReadTriple, so written and read attribute names always match.
    const char* const Axes[3] = {"x", "y", "z"};

    // Writes value[0], value[1] and value[2] as doubles under x, y and z. T only needs an
    // operator[] over three components.
    template <class T>
    tinyxml2::XMLElement* TripleElement(tinyxml2::XMLDocument& document, const char* name, const T& value)
    {
      auto* element = document.NewElement(name);
      for (int i = 0; i < 3; ++i)
        element->SetAttribute(Axes[i], static_cast<double>(value[i]));
      return element;
    }

    // False when the element or one of its three attributes is missing.
    template <class T>
    bool ReadTriple(const tinyxml2::XMLElement* element, T& value)
    {
      if (!element)
        return false;
      // Components already read stay in value when a later one fails; callers then discard value,
      // since they return null.
      for (int i = 0; i < 3; ++i)
      {
        double v = 0;
        if (element->QueryDoubleAttribute(Axes[i], &v) != tinyxml2::XML_SUCCESS)
          return false;
        value[i] = v;
      }
      return true;
    }
  }

  tinyxml2::XMLElement* StringPropertySerializer::Serialize(tinyxml2::XMLDocument& document)
  {
    const auto* property = dynamic_cast<const StringProperty*>(GetProperty());
    if (!property)
      return nullptr;
    auto* element = document.NewElement("string");
    element->SetAttribute("value", property->GetValue());
    return element;
  }

  BaseProperty::Pointer StringPropertySerializer::Deserialize(const tinyxml2::XMLElement* element)
  {
    // Attribute gives null only when the attribute is missing, so an empty string is read back as
    // an empty StringProperty.
    const char* value = element ? element->Attribute("value") : nullptr;
    if (!value)
      return nullptr;
    return StringProperty::New(value).GetPointer();
  }

  tinyxml2::XMLElement* LevelWindowPropertySerializer::Serialize(tinyxml2::XMLDocument& document)
  {
    const auto* property = dynamic_cast<const LevelWindowProperty*>(GetProperty());
    if (!property)
      return nullptr;
    const LevelWindow& lw = property->GetLevelWindow();
    auto* element = document.NewElement("LevelWindow");
    // The level, window and range attributes are doubles; fixed and floating are written by
    // tinyxml2 as bool text.
    element->SetAttribute("level", lw.GetLevel());
    element->SetAttribute("window", lw.GetWindow());
    element->SetAttribute("defaultLevel", lw.GetDefaultLevel());
    element->SetAttribute("defaultWindow", lw.GetDefaultWindow());
    element->SetAttribute("rangeMin", lw.GetRangeMin());
    element->SetAttribute("rangeMax", lw.GetRangeMax());
    element->SetAttribute("fixed", lw.IsFixed());
    element->SetAttribute("floating", lw.IsFloatingValues());
    return element;
  }

  BaseProperty::Pointer LevelWindowPropertySerializer::Deserialize(const tinyxml2::XMLElement* element)
  {
    if (!element)
      return nullptr;
    double level = 0, window = 0, defaultLevel = 0, defaultWindow = 0, rangeMin = 0, rangeMax = 0;
    bool fixed = false, floating = false;
    // Only the current level and window and the range are required; the other four attributes fall
    // back to 0 and false when absent.
    if (element->QueryDoubleAttribute("level", &level) != tinyxml2::XML_SUCCESS ||
        element->QueryDoubleAttribute("window", &window) != tinyxml2::XML_SUCCESS ||
        element->QueryDoubleAttribute("rangeMin", &rangeMin) != tinyxml2::XML_SUCCESS ||
        element->QueryDoubleAttribute("rangeMax", &rangeMax) != tinyxml2::XML_SUCCESS)
      return nullptr;
    element->QueryDoubleAttribute("defaultLevel", &defaultLevel);
    element->QueryDoubleAttribute("defaultWindow", &defaultWindow);
    element->QueryBoolAttribute("fixed", &fixed);
    element->QueryBoolAttribute("floating", &floating);
    LevelWindow lw;
    // The range is set first, so the defaults and then the current level and window are set with
    // the stored range already in place.
    lw.SetRangeMinMax(rangeMin, rangeMax);
    lw.SetDefaultLevelWindow(defaultLevel, defaultWindow);
    lw.SetLevelWindow(level, window);
    lw.SetFixed(fixed);
    lw.SetFloatingValues(floating);
    return LevelWindowProperty::New(lw).GetPointer();
  }

  tinyxml2::XMLElement* LookupTablePropertySerializer::Serialize(tinyxml2::XMLDocument& document)
  {
    const auto* property = dynamic_cast<const LookupTableProperty*>(GetProperty());
    const LookupTable* lut = property ? property->GetLookupTable().GetPointer() : nullptr;
    vtkLookupTable* table = lut ? lut->GetVtkLookupTable() : nullptr;
    // A property of another class, or one without a lookup table or VTK table, gives null.
    if (!table)
      return nullptr;
    auto* element = document.NewElement("LookupTable");
    element->SetAttribute("type", lut->GetActiveTypeAsString().c_str());
    element->SetAttribute("rangeMin", table->GetTableRange()[0]);
    element->SetAttribute("rangeMax", table->GetTableRange()[1]);
    for (vtkIdType i = 0; i < table->GetNumberOfTableValues(); ++i)
    {
      // Each table entry is four bytes (red, green, blue, alpha) and is written as integers 0 to
      // 255.
      const unsigned char* rgba = table->GetPointer(i);
      auto* entry = document.NewElement("color");
      entry->SetAttribute("r", rgba[0]);
      entry->SetAttribute("g", rgba[1]);
      entry->SetAttribute("b", rgba[2]);
      entry->SetAttribute("a", rgba[3]);
      element->InsertEndChild(entry);
    }
    return element;
  }

  BaseProperty::Pointer LookupTablePropertySerializer::Deserialize(const tinyxml2::XMLElement* element)
  {
    const char* type = element ? element->Attribute("type") : nullptr;
    double range[2] = {0, 0};
    if (!type || element->QueryDoubleAttribute("rangeMin", &range[0]) != tinyxml2::XML_SUCCESS ||
        element->QueryDoubleAttribute("rangeMax", &range[1]) != tinyxml2::XML_SUCCESS)
      return nullptr;
    int typeIndex = -1;
    // typenameList is scanned up to its null entry; the matching position becomes the enumeration
    // value passed to SetType. An unknown type name rejects the element.
    for (int i = 0; LookupTable::typenameList[i] && typeIndex < 0; ++i)
      if (std::strcmp(type, LookupTable::typenameList[i]) == 0)
        typeIndex = i;
    if (typeIndex < 0)
      return nullptr;
    std::vector<double> entries;
    for (const auto* entry = element->FirstChildElement("color"); entry; entry = entry->NextSiblingElement("color"))
      for (const char* channel : {"r", "g", "b", "a"})
      {
        unsigned int value = 0;
        // One channel that is missing, negative or above 255 rejects the whole table. Each byte is
        // scaled to 0..1, so 128 becomes about 0.502.
        if (entry->QueryUnsignedAttribute(channel, &value) != tinyxml2::XML_SUCCESS || value > 255)
          return nullptr;
        entries.push_back(value / 255.0);
      }
    // A table without entries is rejected rather than restored as empty.
    if (entries.empty())
      return nullptr;

    auto lut = LookupTable::New();
    lut->SetType(static_cast<LookupTable::LookupTableType>(typeIndex));
    vtkLookupTable* table = lut->GetVtkLookupTable();
    // Each "color" element adds exactly four values or aborts the read, so the size divides by 4.
    // For example, 3 colours give 12 values and count 3.
    const auto count = static_cast<vtkIdType>(entries.size() / 4);
    table->SetNumberOfTableValues(count);
    // The stored entries are written after SetType, so they replace the table that the type set
    // up.
    for (vtkIdType i = 0; i < count; ++i)
      table->SetTableValue(i, &entries[static_cast<std::size_t>(4 * i)]);
    table->SetTableRange(range[0], range[1]);
    return LookupTableProperty::New(lut).GetPointer();
  }

  tinyxml2::XMLElement* ClippingPropertySerializer::Serialize(tinyxml2::XMLDocument& document)
  {
    const auto* property = dynamic_cast<const ClippingProperty*>(GetProperty());
    if (!property)
      return nullptr;
    auto* element = document.NewElement("clipping");
    element->SetAttribute("enabled", property->GetClippingEnabled());
    element->InsertEndChild(TripleElement(document, "origin", property->GetOrigin()));
    element->InsertEndChild(TripleElement(document, "normal", property->GetNormal()));
    return element;
  }

  BaseProperty::Pointer ClippingPropertySerializer::Deserialize(const tinyxml2::XMLElement* element)
  {
    bool enabled = false;
    Point3D origin;
    Vector3D normal;
    // The enabled flag and both triples are required; any gap gives null.
    if (!element || element->QueryBoolAttribute("enabled", &enabled) != tinyxml2::XML_SUCCESS ||
        !ReadTriple(element->FirstChildElement("origin"), origin) ||
        !ReadTriple(element->FirstChildElement("normal"), normal))
      return nullptr;
    auto property = ClippingProperty::New(origin, normal);
    property->SetClippingEnabled(enabled);
    return property.GetPointer();
  }
}

// Each line registers a factory under the alias name, which is the name the scene writer looks up
// as "<property class>Serializer". The factory creates the template instantiation the alias stands
// for, for example GenericPropertySerializer<BoolProperty> under "BoolPropertySerializer".
MITK_REGISTER_SERIALIZER(BoolPropertySerializer)
MITK_REGISTER_SERIALIZER(IntPropertySerializer)
MITK_REGISTER_SERIALIZER(UIntPropertySerializer)
MITK_REGISTER_SERIALIZER(FloatPropertySerializer)
MITK_REGISTER_SERIALIZER(DoublePropertySerializer)
MITK_REGISTER_SERIALIZER(ColorPropertySerializer)
MITK_REGISTER_SERIALIZER(Vector3DPropertySerializer)
MITK_REGISTER_SERIALIZER(Point3dPropertySerializer)
MITK_REGISTER_SERIALIZER(StringPropertySerializer)
MITK_REGISTER_SERIALIZER(LevelWindowPropertySerializer)
MITK_REGISTER_SERIALIZER(LookupTablePropertySerializer)
MITK_REGISTER_SERIALIZER(ClippingPropertySerializer)
MITK_REGISTER_SERIALIZER(VtkResliceInterpolationPropertySerializer)
