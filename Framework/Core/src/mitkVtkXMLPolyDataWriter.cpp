/*
 * Extends vtkXMLPolyDataWriter so position arrays are freed only after they were allocated, with
 * m_PositionArrays tracking that between the two calls.
 */
#include "mitkVtkXMLPolyDataWriter.h"

#include <vtkObjectFactory.h>

namespace mitk
{
  vtkStandardNewMacro(VtkXMLPolyDataWriter);

  void VtkXMLPolyDataWriter::AllocatePositionArrays()
  {
    vtkXMLPolyDataWriter::AllocatePositionArrays();
    m_PositionArrays = true;
  }

  void VtkXMLPolyDataWriter::DeletePositionArrays()
  {
    if (m_PositionArrays)
      vtkXMLPolyDataWriter::DeletePositionArrays();
    m_PositionArrays = false;
  }
}
