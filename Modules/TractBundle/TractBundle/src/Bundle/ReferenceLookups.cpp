/*
 * Finds reference geometries in the data storage held by DataStorageSingleton. One source is the
 * single node flagged as anatomy; the other is a fiber bundle loaded from a .trk file whose
 * geometry carries an "a0" metadata key. Every lookup returns null when the storage is unset or
 * nothing qualifies.
 */
#include "DataStorageSingleton.h"
#include "mitkFilteredFiberBundle.h"

#include <mitkPropertyKeys.h>
#include <OrvekPropertyKeys.h>
#include <mitkDataNode.h>
#include <mitkDataStorage.h>
#include <mitkImage.h>
#include <mitkNodePredicateDataType.h>
#include <mitkNodePredicateProperty.h>
#include <mitkProperties.h>

mitk::DataNode* GetAnatNode()
{
  mitk::DataStorage* storage = DataStorageSingleton::dataStorage;
  if (storage == nullptr)
    return nullptr;
  auto predicate = mitk::NodePredicateProperty::New(Orvek::PropertyKeys::Anat, mitk::BoolProperty::New(true));
  auto nodes = storage->GetSubset(predicate);
  // No flagged node or several flagged nodes are both treated as no anatomy.
  if (nodes->Size() != 1)
    return nullptr;
  return nodes->ElementAt(0);
}

itk::SmartPointer<mitk::BaseGeometry> GetTransformFromAnat()
{
  mitk::DataNode* node = GetAnatNode();
  if (node == nullptr)
    return nullptr;
  auto* image = dynamic_cast<mitk::Image*>(node->GetData());
  if (image == nullptr || image->GetTimeGeometry() == nullptr)
    return nullptr;
  mitk::BaseGeometry* geometry = image->GetGeometry(0);
  if (geometry == nullptr)
    return nullptr;
  // A clone of the first time step's geometry is handed out, so changes to it do not reach the
  // image.
  return geometry->Clone().GetPointer();
}

itk::SmartPointer<mitk::BaseGeometry> GetTransformFromTrk()
{
  mitk::DataStorage* storage = DataStorageSingleton::dataStorage;
  if (storage == nullptr)
    return nullptr;
  auto predicate = mitk::NodePredicateDataType::New("FilteredFiberBundle");
  auto nodes = storage->GetSubset(predicate);
  for (auto it = nodes->Begin(); it != nodes->End(); ++it)
  {
    mitk::DataNode* node = it->Value();
    std::string path;
    node->GetStringProperty(mitk::PropertyKeys::FullPath, path);
    // The extension is the text after the last dot, e.g. "bundle.trk" gives "trk". A path without
    // a dot is compared whole, and the match is case-sensitive.
    const size_t dot = path.rfind('.');
    const std::string extension = dot == std::string::npos ? path : path.substr(dot + 1);
    if (extension != "trk")
      continue;
    auto* bundle = dynamic_cast<mitk::FiberBundle*>(node->GetData());
    if (bundle == nullptr)
      continue;
    itk::SmartPointer<mitk::BaseGeometry> geometry = bundle->GetReferenceGeometry();
    // The first qualifying node in the storage's order wins, and its geometry object is returned
    // as held by the bundle.
    if (geometry && geometry->GetMetaDataDictionary().HasKey("a0"))
      return geometry;
  }
  return nullptr;
}
