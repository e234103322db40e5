#pragma once

#include <itkSmartPointer.h>

namespace mitk
{
  class BaseGeometry;
  class DataNode;
  class DataStorage;
} // namespace mitk

// Process-wide, non-owning pointer to the application's data storage (null until published).
class DataStorageSingleton
{
public:
  static mitk::DataStorage* dataStorage;

  DataStorageSingleton() = delete;
};

// The one node flagged "Anat", or null (none, several, or no storage).
mitk::DataNode* GetAnatNode();
// A copy of the reference anatomy's geometry of time step 0, or null.
itk::SmartPointer<mitk::BaseGeometry> GetTransformFromAnat();
// The TrackVis header geometry of a loaded ".trk" bundle, or null.
itk::SmartPointer<mitk::BaseGeometry> GetTransformFromTrk();
