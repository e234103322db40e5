/*
 * Clones a segmentation through its copy constructor for ITK's clone mechanism.
 */
#include "mitkMultiLabelSegmentation.h"

namespace mitk
{
  itk::LightObject::Pointer MultiLabelSegmentation::InternalClone() const
  {
    itk::LightObject::Pointer result(new Self(*this));
    result->UnRegister();
    return result;
  }
}
