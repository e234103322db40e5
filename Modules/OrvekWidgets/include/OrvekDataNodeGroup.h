#pragma once

#include <mitkBaseData.h>

namespace Orvek
{
  namespace Common
  {
    // Data of grouping nodes (categories, tract groups, active regions). It holds nothing; it
    // only lets the storage show, store and classify such nodes like nodes with data. Scene
    // files find it by its class name "DataNodeGroup".
    class DataNodeGroup : public mitk::BaseData
    {
    public:
      mitkClassMacro(DataNodeGroup, mitk::BaseData);
      itkFactorylessNewMacro(Self);

      // Nothing to produce: the pipeline never asks a group for data.
      void SetRequestedRegionToLargestPossibleRegion() override {}
      bool RequestedRegionIsOutsideOfTheBufferedRegion() override { return false; }
      bool VerifyRequestedRegion() override { return true; }
      void SetRequestedRegion(const itk::DataObject*) override {}

      // Replaces the time geometry by timeSteps steps of a default plane geometry.
      void InitializeTimeGeometry(unsigned int timeSteps);

    protected:
      DataNodeGroup();
      ~DataNodeGroup() override;
    };
  }
}
