/*
 * Copies one time step of an input image into a new image of at most three axes, with the step's
 * geometry cloned; SetInput and SetTimeNr only store and mark modified, and the output is rebuilt
 * on each Update.
 */
#include "mitkImageTimeSelector.h"

#include "mitkException.h"

#include <algorithm>

namespace mitk
{
  void ImageTimeSelector::SetInput(const Image* image)
  {
    m_Input = image;
    Modified();
  }

  void ImageTimeSelector::SetTimeNr(int t)
  {
    m_TimeNr = t;
    Modified();
  }

  void ImageTimeSelector::Update()
  {
    if (!m_Input || !m_Input->IsInitialized())
      mitkThrow() << "ImageTimeSelector: no initialized input image";
    // Out-of-range steps are clamped, e.g. 7 on a 3-step image reads step 2 and a negative one
    // reads step 0.
    const int t = std::clamp(m_TimeNr, 0, static_cast<int>(m_Input->GetDimension(3)) - 1);
    const unsigned int dimension = std::min(3u, m_Input->GetDimension());
    m_Output = Image::New();
    // Only the first dimension entries of the sizes are used, so the output has a single time
    // step.
    m_Output->Initialize(m_Input->GetPixelType(), dimension, m_Input->GetDimensions());
    m_Output->SetVolume(m_Input->GetVolumeBuffer(t), 0);
    if (const BaseGeometry* g = m_Input->GetGeometry(static_cast<unsigned int>(t)))
      m_Output->SetClonedGeometry(g);
  }
}
