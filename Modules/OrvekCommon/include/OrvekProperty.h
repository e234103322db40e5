#pragma once

#include <mitkDataNode.h>
#include <mitkProperties.h>

#include <QString>

#include <string>

namespace Orvek
{
  namespace Property
  {
    // "name.index".
    QString GetKey(const QString& name, unsigned int index);

    // True when the node's own renderer-independent list holds exactly that key (the data's
    // properties and renderer lists are not looked at).
    bool HasProperty(const mitk::DataNode* node, const std::string& key);
    bool HasProperty(const mitk::DataNode* node, const char* key);
    bool HasProperty(const mitk::DataNode* node, const QString& key);

    // The node's string property of that key (UTF-8), or the empty string.
    QString GetString(mitk::DataNode* node, const QString& key);
    QString GetString(itk::SmartPointer<mitk::DataNode> node, const QString& name, unsigned int index);

    // The framework property type that stores a value of type T.
    template <typename T>
    struct PropertyFor;
    template <>
    struct PropertyFor<bool>
    {
      using Type = mitk::BoolProperty;
    };
    template <>
    struct PropertyFor<double>
    {
      using Type = mitk::DoubleProperty;
    };
    template <>
    struct PropertyFor<unsigned int>
    {
      using Type = mitk::UIntProperty;
    };
    template <>
    struct PropertyFor<unsigned long>
    {
      using Type = mitk::UIntProperty;
    };

    // Sets the node's renderer-independent property of that key to the value (a property of
    // the same type takes the value in place, so its observers fire).
    template <typename T>
    void Set(mitk::DataNode* node, char const* key, T value)
    {
      using P = typename PropertyFor<T>::Type;
      node->SetProperty(key, P::New(static_cast<typename P::ValueType>(value)));
    }

    template <typename T>
    void Set(mitk::DataNode* node, const QString& key, T value)
    {
      Set<T>(node, key.toUtf8().constData(), value);
    }

    // The value of the node's property of that key when it holds a T, else the default.
    template <typename T>
    T Get(const mitk::DataNode* node, const QString& key, T defaultValue)
    {
      auto* p = dynamic_cast<mitk::GenericProperty<T>*>(node->GetProperty(key.toUtf8().constData()));
      return p ? p->GetValue() : defaultValue;
    }
  }
}
