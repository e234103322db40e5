#pragma once

#include <mitkImage.h>
#include <mitkImageVtkMapper2D.h>

namespace itk
{
  template <typename TPixel, unsigned int VImageDimension>
  class Image;
}

namespace Orvek
{
  namespace Mapper
  {
    // Shows a 4-D scalar image whose fourth axis holds red, green and blue volumes as a
    // colour image in the 2D views. The colour image is built once per node assignment and
    // stored on the node under "Tessor RGB Image".
    class OrvekRGBMapper : public mitk::ImageVtkMapper2D
    {
    public:
      mitkClassMacro(OrvekRGBMapper, mitk::ImageVtkMapper2D);
      itkNewMacro(Self);

      // Drops the cached colour image, also for the same node.
      void SetDataNode(mitk::DataNode* node) override;

      // The colour image, built on first use. Throws mitk::AccessByItkException for a source
      // that is not a 4-D image of a scalar pixel type; a source with fewer than three volumes
      // is logged and gives null.
      const mitk::Image* GetInput() override;

    protected:
      OrvekRGBMapper() = default;
      ~OrvekRGBMapper() override = default;

    private:
      mitk::Image::Pointer m_RGBImage;
    };

    // The colour image of a 4-D source: voxel (x, y, z) holds the source's values at the
    // first three positions of the fourth axis, each converted to unsigned char (integers keep
    // their low eight bits; floating values are truncated toward zero first). A source with
    // fewer than three volumes gives null. Instances: int, unsigned int, short, unsigned
    // short, char, unsigned char, double and float.
    template <typename T, unsigned int VDimension>
    void ToRGBImage(const itk::Image<T, VDimension>* source, itk::SmartPointer<mitk::Image>& out);
  }
}
