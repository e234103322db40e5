#pragma once

#include <vtkXMLPolyDataWriter.h>

namespace mitk
{
  // The toolkit's XML polydata writer, which frees its position arrays when a write falls short
  // (a full disk) also where it never made them (inline data), and so ended the program: here
  // they are freed only once made. Writes the same bytes.
  class VtkXMLPolyDataWriter : public vtkXMLPolyDataWriter
  {
  public:
    static VtkXMLPolyDataWriter* New();
    vtkTypeMacro(VtkXMLPolyDataWriter, vtkXMLPolyDataWriter);

  protected:
    VtkXMLPolyDataWriter() = default;
    ~VtkXMLPolyDataWriter() override = default;

    void AllocatePositionArrays() override;
    void DeletePositionArrays() override;

  private:
    bool m_PositionArrays = false;
  };
}
