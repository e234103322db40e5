#pragma once

#include "mitkNodePredicateImageInfo.h"

#include <mitkNodePredicateCompositeBase.h>
#include <mitkNodePredicateNot.h>
#include <mitkNodePredicateOr.h>
#include <mitkNodePredicateProperty.h>
#include <mitkProperties.h>

#include <string>

namespace mitk
{
  class DataStorage;
}

namespace Orvek
{
  // OpenMP's maximum number of threads and the calling thread's number.
  int omp_max_threads();
  int omp_thread_num();

  namespace Predicate
  {
    // Nodes whose property of that name is a bool (string) property of that value.
    mitk::NodePredicateProperty::Pointer Property(char const* name, bool value);
    mitk::NodePredicateProperty::Pointer Property(char const* name, char const* value);
    mitk::NodePredicateProperty::Pointer Property(char const* name, const std::string& value);

    // The negation of Property(name, value): nodes without the property match it too.
    template <typename T>
    itk::SmartPointer<mitk::NodePredicateNot> NotProperty(char const* name, T value)
    {
      return mitk::NodePredicateNot::New(Property(name, value).GetPointer());
    }

    // Nodes that have no "helper object" flag, or have it false.
    itk::SmartPointer<mitk::NodePredicateNot> NotHelperObject();

    // Nodes holding a selection object: a cuboid, ellipsoid, cone or cylinder.
    mitk::NodePredicateOr::Pointer IsBoundingObjectPredicate();

    // "BoundingObject" and "SelectionObject" stand for the selection objects; any other name
    // matches nodes whose data's class name is exactly that name.
    mitk::NodePredicateBase::Pointer GetPredicateFor(const std::string& typeName);

    // True when the storage holds a node of that type (visible when asked, and no helper
    // object when asked).
    bool AtLeastOne(const std::string& typeName, mitk::DataStorage* storage, bool onlyVisible,
                    bool excludeHelperObjects);

    // Adds one predicate of class P per string of the range, in range order.
    template <class P, typename Iterator>
    void Fill(mitk::NodePredicateCompositeBase* composite, Iterator begin, Iterator end)
    {
      for (; begin != end; ++begin)
        composite->AddPredicate(P::New(*begin).GetPointer());
    }

    // Single-component 4-D unsigned-char images with three volumes: RGB stored as volumes.
    mitk::NodePredicateImageInfo::Pointer GetRGBPredicate();
  }
}
