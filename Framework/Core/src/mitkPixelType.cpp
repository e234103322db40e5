/*
 * Describes a pixel by component type, pixel kind, bytes per component and component count, and
 * renders the two enums as names. The default is unknown in both enums, with zero bytes and zero
 * components. Equality compares all four fields, so the same enums with different component counts
 * are not equal.
 */
#include "mitkPixelType.h"

namespace mitk
{
  PixelType::PixelType()
    : m_ComponentType(IOComponentEnum::UNKNOWNCOMPONENTTYPE), m_PixelType(IOPixelEnum::UNKNOWNPIXELTYPE),
      m_BytesPerComponent(0), m_NumberOfComponents(0)
  {
  }

  PixelType::PixelType(IOComponentEnum componentType, IOPixelEnum pixelType, std::size_t bytesPerComponent,
                       std::size_t numberOfComponents)
    : m_ComponentType(componentType), m_PixelType(pixelType), m_BytesPerComponent(bytesPerComponent),
      m_NumberOfComponents(numberOfComponents)
  {
  }

  std::string PixelType::GetComponentTypeAsString(IOComponentEnum componentType)
  {
    using C = IOComponentEnum;
    switch (componentType)
    {
      case C::UCHAR: return "unsigned_char";
      case C::CHAR: return "char";
      case C::USHORT: return "unsigned_short";
      case C::SHORT: return "short";
      case C::UINT: return "unsigned_int";
      case C::INT: return "int";
      case C::ULONG: return "unsigned_long";
      case C::LONG: return "long";
      case C::ULONGLONG: return "unsigned_long_long";
      case C::LONGLONG: return "long_long";
      case C::FLOAT: return "float";
      case C::DOUBLE: return "double";
      // Every component type not listed here, the unknown type included, becomes "unknown".
      default: return "unknown";
    }
  }

  std::string PixelType::GetComponentTypeAsString() const { return GetComponentTypeAsString(m_ComponentType); }

  std::string PixelType::GetPixelTypeAsString() const
  {
    using P = IOPixelEnum;
    switch (m_PixelType)
    {
      case P::SCALAR: return "scalar";
      case P::RGB: return "rgb";
      case P::RGBA: return "rgba";
      case P::VECTOR: return "vector";
      case P::COVARIANTVECTOR: return "covariant_vector";
      case P::POINT: return "point";
      case P::OFFSET: return "offset";
      case P::SYMMETRICSECONDRANKTENSOR: return "symmetric_second_rank_tensor";
      case P::DIFFUSIONTENSOR3D: return "diffusion_tensor_3D";
      case P::COMPLEX: return "complex";
      case P::FIXEDARRAY: return "fixed_array";
      case P::MATRIX: return "matrix";
      default: return "unknown";
    }
  }

  std::string PixelType::GetTypeAsString() const
  {
    // Example: a scalar float pixel reads "scalar (float)", and a default one reads "unknown
    // (unknown)".
    return GetPixelTypeAsString() + " (" + GetComponentTypeAsString() + ")";
  }

  bool PixelType::IsFloatingPoint() const
  {
    // Only FLOAT and DOUBLE count; integer and unknown component types do not, whatever their byte
    // width.
    return m_ComponentType == IOComponentEnum::FLOAT || m_ComponentType == IOComponentEnum::DOUBLE;
  }

  bool PixelType::operator==(const PixelType& rhs) const
  {
    // Byte width is compared on its own, apart from the enum, so two descriptions with the same
    // enum but different widths differ.
    return m_ComponentType == rhs.m_ComponentType && m_PixelType == rhs.m_PixelType &&
           m_BytesPerComponent == rhs.m_BytesPerComponent && m_NumberOfComponents == rhs.m_NumberOfComponents;
  }
}
