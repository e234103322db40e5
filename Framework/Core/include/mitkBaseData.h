#pragma once

#include "mitkBaseProperty.h"
#include "mitkCommon.h"
#include "mitkPropertyList.h"
#include "mitkTimeGeometry.h"

#include <itkDataObject.h>
#include <itkProcessObject.h>

namespace mitk
{
  // Base of every data object a node can hold: a time geometry (one geometry per time step)
  // and a property list of its own. Its modification time includes its geometries'.
  class BaseData : public itk::DataObject
  {
  public:
    mitkClassMacroItkParent(BaseData, itk::DataObject);

    const TimeGeometry* GetTimeGeometry() const { return m_TimeGeometry; }
    TimeGeometry* GetTimeGeometry() { return m_TimeGeometry; }
    const TimeGeometry* GetUpdatedTimeGeometry();
    virtual void SetTimeGeometry(TimeGeometry* geometry);
    virtual void SetClonedTimeGeometry(const TimeGeometry* geometry);

    BaseGeometry* GetGeometry(unsigned int t = 0) const;
    BaseGeometry* GetUpdatedGeometry(unsigned int t = 0);
    // Every time step gets a clone of the geometry.
    virtual void SetGeometry(BaseGeometry* geometry);
    virtual void SetClonedGeometry(const BaseGeometry* geometry);
    virtual void SetClonedGeometry(const BaseGeometry* geometry, unsigned int time);
    virtual void SetOrigin(const Point3D& origin);

    unsigned int GetTimeSteps() const;
    virtual void Expand(unsigned int timeSteps);
    virtual bool IsInitialized() const { return true; }
    virtual bool IsEmptyTimeStep(unsigned int t) const;
    virtual bool IsEmpty() const;

    PropertyList::Pointer GetPropertyList() const { return m_PropertyList; }
    void SetPropertyList(PropertyList* propertyList);
    BaseProperty::Pointer GetProperty(const char* propertyKey) const;
    void SetProperty(const std::string& propertyKey, BaseProperty* property);

    // Pipeline hooks: data here is not produced by a pipeline.
    void UpdateOutputInformation() override;
    void SetRequestedRegionToLargestPossibleRegion() override {}
    bool RequestedRegionIsOutsideOfTheBufferedRegion() override { return false; }
    bool VerifyRequestedRegion() override { return true; }
    void SetRequestedRegion(const itk::DataObject*) override {}
    void CopyInformation(const itk::DataObject* data) override;

    itk::ModifiedTimeType GetMTime() const override;

  protected:
    BaseData();
    BaseData(const BaseData& other);
    ~BaseData() override;
    void InitializeTimeGeometry(unsigned int timeSteps = 1);
    void PrintSelf(std::ostream& os, itk::Indent indent) const override;

  private:
    TimeGeometry::Pointer m_TimeGeometry;
    PropertyList::Pointer m_PropertyList;
  };
}
