#pragma once

#include "mitkImage.h"

namespace mitk
{
  // Takes one time step of an image as a 3-D image (a copy with that step's geometry).
  class ImageTimeSelector : public itk::Object
  {
  public:
    mitkClassMacroItkParent(ImageTimeSelector, itk::Object);
    itkFactorylessNewMacro(Self);

    void SetInput(const Image* image);
    const Image* GetInput() const { return m_Input; }
    void SetTimeNr(int t);
    int GetTimeNr() const { return m_TimeNr; }
    void SetChannelNr(int n) { m_ChannelNr = n; }
    int GetChannelNr() const { return m_ChannelNr; }
    void Update();
    void UpdateLargestPossibleRegion() { Update(); }
    Image* GetOutput() const { return m_Output; }

  protected:
    ImageTimeSelector() = default;

  private:
    Image::ConstPointer m_Input;
    Image::Pointer m_Output;
    int m_TimeNr = 0;
    int m_ChannelNr = 0;
  };
}
