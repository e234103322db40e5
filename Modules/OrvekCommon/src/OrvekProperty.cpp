/*
 * Reads properties of a data node by plain or indexed key. Indexed keys take the form
 * "name.index", so ("color", 2) gives "color.2".
 */
#include "OrvekProperty.h"

#include <mitkStringProperty.h>

namespace Orvek
{
  namespace Property
  {
    QString GetKey(const QString& name, unsigned int index) { return QString("%1.%2").arg(name, QString::number(index)); }

    bool HasProperty(const mitk::DataNode* node, const std::string& key)
    {
      if (!node)
        return false;
      const mitk::PropertyList* list = node->GetPropertyList();
      // Only the node's own property list is searched, not any renderer-specific list.
      return list && list->GetProperty(key) != nullptr;
    }

    bool HasProperty(const mitk::DataNode* node, const char* key)
    {
      return key && HasProperty(node, std::string(key));
    }

    bool HasProperty(const mitk::DataNode* node, const QString& key)
    {
      return HasProperty(node, key.toUtf8().toStdString());
    }

    QString GetString(mitk::DataNode* node, const QString& key)
    {
      std::string value;
      // A null node, or a property that is missing or not a string, gives a null QString, and the
      // value is read as UTF-8.
      if (!node || !node->GetStringProperty(key.toUtf8().constData(), value))
        return QString();
      return QString::fromUtf8(value.c_str(), static_cast<int>(value.size()));
    }

    QString GetString(itk::SmartPointer<mitk::DataNode> node, const QString& name, unsigned int index)
    {
      return GetString(node.GetPointer(), GetKey(name, index));
    }
  }
}
