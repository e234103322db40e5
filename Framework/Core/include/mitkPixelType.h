/*
 * Describes image pixels by an ITK IO component enum, a pixel kind, bytes per component and a
 * component count, and derives byte and bit sizes from them. MapComponentType turns a C++
 * arithmetic type into the component enum at compile time. PixelTraits splits an ITK pixel type
 * (scalar, RGB, RGBA or fixed-length vector) into component type, kind and count. MakePixelType
 * and its variants combine the two into a PixelType, so callers never fill in the four fields by
 * hand.
 */
#pragma once

#include <itkCommonEnums.h>
#include <itkRGBPixel.h>
#include <itkRGBAPixel.h>
#include <itkVector.h>

#include <cstddef>
#include <string>
#include <type_traits>

namespace mitk
{
  using IOComponentEnum = itk::CommonEnums::IOComponent;
  using IOPixelEnum = itk::CommonEnums::IOPixel;

  // The type of an image's pixels: component type, pixel kind and number of components.
  // Component type names are spelled as the image toolkit spells them ("unsigned_char").
  class PixelType
  {
  public:
    PixelType();
    PixelType(IOComponentEnum componentType, IOPixelEnum pixelType, std::size_t bytesPerComponent,
              std::size_t numberOfComponents);

    IOComponentEnum GetComponentType() const { return m_ComponentType; }
    IOPixelEnum GetPixelType() const { return m_PixelType; }
    std::string GetComponentTypeAsString() const;
    std::string GetPixelTypeAsString() const;
    // "scalar (unsigned_char)" and the like.
    std::string GetTypeAsString() const;
    // Bytes per pixel: for an RGB pixel of unsigned char this is 1 × 3 = 3, so GetBpe gives 24
    // bits.
    std::size_t GetSize() const { return m_BytesPerComponent * m_NumberOfComponents; }
    std::size_t GetBpe() const { return 8 * GetSize(); }
    std::size_t GetNumberOfComponents() const { return m_NumberOfComponents; }
    std::size_t GetBitsPerComponent() const { return 8 * m_BytesPerComponent; }
    bool IsFloatingPoint() const;

    bool operator==(const PixelType& rhs) const;
    bool operator!=(const PixelType& rhs) const { return !(*this == rhs); }

    static std::string GetComponentTypeAsString(IOComponentEnum componentType);

  private:
    IOComponentEnum m_ComponentType;
    IOPixelEnum m_PixelType;
    std::size_t m_BytesPerComponent;
    std::size_t m_NumberOfComponents;
  };

  template <typename T>
  constexpr IOComponentEnum MapComponentType()
  {
    using C = IOComponentEnum;
    // The branch is chosen at compile time. Plain char and signed char both map to CHAR. Any type
    // not listed here (bool, long double, a pixel struct) yields UNKNOWNCOMPONENTTYPE instead of
    // failing to compile.
    if constexpr (std::is_same_v<T, unsigned char>)
      return C::UCHAR;
    else if constexpr (std::is_same_v<T, char> || std::is_same_v<T, signed char>)
      return C::CHAR;
    else if constexpr (std::is_same_v<T, unsigned short>)
      return C::USHORT;
    else if constexpr (std::is_same_v<T, short>)
      return C::SHORT;
    else if constexpr (std::is_same_v<T, unsigned int>)
      return C::UINT;
    else if constexpr (std::is_same_v<T, int>)
      return C::INT;
    else if constexpr (std::is_same_v<T, unsigned long>)
      return C::ULONG;
    else if constexpr (std::is_same_v<T, long>)
      return C::LONG;
    else if constexpr (std::is_same_v<T, unsigned long long>)
      return C::ULONGLONG;
    else if constexpr (std::is_same_v<T, long long>)
      return C::LONGLONG;
    else if constexpr (std::is_same_v<T, float>)
      return C::FLOAT;
    else if constexpr (std::is_same_v<T, double>)
      return C::DOUBLE;
    else
      return C::UNKNOWNCOMPONENTTYPE;
  }

  // Pixel traits: component type, kind and number of components of an image toolkit pixel.
  template <typename TPixel>
  struct PixelTraits
  {
    using ComponentType = TPixel;
    // A type with no specialisation counts as a one-component scalar whose component type is the
    // type itself.
    static constexpr IOPixelEnum Kind = IOPixelEnum::SCALAR;
    static constexpr std::size_t Components = 1;
  };
  template <typename T>
  struct PixelTraits<itk::RGBPixel<T>>
  {
    using ComponentType = T;
    static constexpr IOPixelEnum Kind = IOPixelEnum::RGB;
    static constexpr std::size_t Components = 3;
  };
  template <typename T>
  struct PixelTraits<itk::RGBAPixel<T>>
  {
    using ComponentType = T;
    static constexpr IOPixelEnum Kind = IOPixelEnum::RGBA;
    static constexpr std::size_t Components = 4;
  };
  // The vector length N becomes the component count; for example, itk::Vector<float, 3> gives
  // VECTOR with 3 float components of 4 bytes each.
  template <typename T, unsigned int N>
  struct PixelTraits<itk::Vector<T, N>>
  {
    using ComponentType = T;
    static constexpr IOPixelEnum Kind = IOPixelEnum::VECTOR;
    static constexpr std::size_t Components = N;
  };

  template <typename TPixel>
  PixelType MakePixelType()
  {
    using Traits = PixelTraits<TPixel>;
    using C = typename Traits::ComponentType;
    // Example: itk::RGBPixel<unsigned char> gives UCHAR, RGB, 1 byte per component and 3
    // components.
    return PixelType(MapComponentType<C>(), Traits::Kind, sizeof(C), Traits::Components);
  }

  template <typename TComponent>
  PixelType MakeScalarPixelType()
  {
    // Fixes the kind to SCALAR with one component without going through PixelTraits, so the
    // argument must be the component type itself.
    return PixelType(MapComponentType<TComponent>(), IOPixelEnum::SCALAR, sizeof(TComponent), 1);
  }

  template <typename TItkImage>
  PixelType MakePixelTypeOfImage()
  {
    // The image type's PixelType typedef decides the result, so any ITK image with a supported
    // pixel works here.
    return MakePixelType<typename TItkImage::PixelType>();
  }
}
