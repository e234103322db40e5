#pragma once

#include "mitkImage.h"

namespace mitk
{
  // A label image: an integer image whose voxel values are label values (0 is background).
  // Some code names this type "LabelSetImage"; node data-type tests treat both names as it.
  class MultiLabelSegmentation : public Image
  {
  public:
    mitkClassMacro(MultiLabelSegmentation, Image);
    itkFactorylessNewMacro(Self);
    mitkCloneMacro(Self);

    using LabelValueType = unsigned short;

  protected:
    MultiLabelSegmentation() = default;
    MultiLabelSegmentation(const MultiLabelSegmentation& other) = default;
    itk::LightObject::Pointer InternalClone() const override;
  };

  using LabelSetImage = MultiLabelSegmentation;
}
