/*
 * Builds node predicates used across the module: property matches, exclusion of helper objects,
 * bounding-object types, per-type lookup and an RGB image layout. It also wraps the OpenMP thread
 * queries.
 */
#include "OrvekPredicate.h"

#include <mitkDataStorage.h>
#include <mitkNodePredicateAnd.h>
#include <mitkNodePredicateDataType.h>
#include <mitkPropertyKeys.h>
#include <mitkStringProperty.h>

#include <omp.h>

namespace Orvek
{
  int omp_max_threads() { return omp_get_max_threads(); }
  int omp_thread_num() { return omp_get_thread_num(); }

  namespace Predicate
  {
    mitk::NodePredicateProperty::Pointer Property(char const* name, bool value)
    {
      return mitk::NodePredicateProperty::New(name, mitk::BoolProperty::New(value));
    }

    mitk::NodePredicateProperty::Pointer Property(char const* name, char const* value)
    {
      return mitk::NodePredicateProperty::New(name, mitk::StringProperty::New(value));
    }

    mitk::NodePredicateProperty::Pointer Property(char const* name, const std::string& value)
    {
      return Property(name, value.c_str());
    }

    itk::SmartPointer<mitk::NodePredicateNot> NotHelperObject()
    {
      return NotProperty<bool>(mitk::PropertyKeys::HelperObject, true);
    }

    mitk::NodePredicateOr::Pointer IsBoundingObjectPredicate()
    {
      auto predicate = mitk::NodePredicateOr::New();
      // Any of the four bounding data types matches.
      for (const char* type : {"Cuboid", "Ellipsoid", "Cone", "Cylinder"})
        predicate->AddPredicate(mitk::NodePredicateDataType::New(type));
      return predicate;
    }

    mitk::NodePredicateBase::Pointer GetPredicateFor(const std::string& typeName)
    {
      // These two names are aliases for the bounding-object group, and any other name is taken as
      // a data type name.
      if (typeName == "BoundingObject" || typeName == "SelectionObject")
        return IsBoundingObjectPredicate().GetPointer();
      return mitk::NodePredicateDataType::New(typeName).GetPointer();
    }

    bool AtLeastOne(const std::string& typeName, mitk::DataStorage* storage, bool onlyVisible,
                    bool excludeHelperObjects)
    {
      mitk::NodePredicateBase::Pointer predicate = GetPredicateFor(typeName);
      // Without either option, the type predicate is used alone; otherwise it is ANDed with the
      // chosen filters.
      if (onlyVisible || excludeHelperObjects)
      {
        auto all = mitk::NodePredicateAnd::New();
        all->AddPredicate(predicate);
        if (onlyVisible)
          all->AddPredicate(Property(mitk::PropertyKeys::Visible, true));
        if (excludeHelperObjects)
          all->AddPredicate(NotHelperObject());
        predicate = all.GetPointer();
      }
      // True as soon as one node matches.
      return storage->GetNode(predicate) != nullptr;
    }

    mitk::NodePredicateImageInfo::Pointer GetRGBPredicate()
    {
      // Matches 4-D unsigned char images with one component whose fourth axis holds exactly three
      // volumes, the layout the RGB mapper reads as red, green and blue.
      auto predicate = mitk::NodePredicateImageInfo::New();
      predicate->SetPixelType("unsigned_char");
      predicate->SetDimension(4);
      predicate->SetNumberOfComponents(1);
      predicate->AddDimensionSize(3, 3);
      return predicate;
    }
  }
}
