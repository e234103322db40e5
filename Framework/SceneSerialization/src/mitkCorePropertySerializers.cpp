#include "mitkCorePropertySerializers.h"

#include "mitkSerializerMacros.h"

namespace mitk
{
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
    lw.SetRangeMinMax(rangeMin, rangeMax);
    lw.SetDefaultLevelWindow(defaultLevel, defaultWindow);
    lw.SetLevelWindow(level, window);
    lw.SetFixed(fixed);
    lw.SetFloatingValues(floating);
    return LevelWindowProperty::New(lw).GetPointer();
  }
}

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
MITK_REGISTER_SERIALIZER(VtkResliceInterpolationPropertySerializer)
