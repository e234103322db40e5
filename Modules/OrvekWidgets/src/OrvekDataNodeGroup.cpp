/*
 * Holds no content and gives grouping nodes a geometry, so the storage treats them like nodes with
 * data.
 */
#include "OrvekDataNodeGroup.h"

#include <mitkPlaneGeometry.h>
#include <mitkProportionalTimeGeometry.h>

namespace Orvek
{
  namespace Common
  {
    // Expand(1) gives a fresh group one time step.
    DataNodeGroup::DataNodeGroup() { mitk::BaseData::Expand(1); }

    DataNodeGroup::~DataNodeGroup() = default;

    void DataNodeGroup::InitializeTimeGeometry(unsigned int timeSteps)
    {
      auto plane = mitk::PlaneGeometry::New();
      plane->Initialize();
      auto timeGeometry = mitk::ProportionalTimeGeometry::New();
      timeGeometry->Initialize(plane, timeSteps);
      SetTimeGeometry(timeGeometry);
    }
  }
}
