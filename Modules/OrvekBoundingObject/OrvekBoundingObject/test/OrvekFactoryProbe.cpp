#include "OrvekBoundingObjectFactory.h"

// The factory as another library of the process sees it.
Orvek::BoundingObject::BoundingObjectFactory* OrvekFactoryProbe()
{
  return &Orvek::BoundingObject::BoundingObjectFactory::get();
}
