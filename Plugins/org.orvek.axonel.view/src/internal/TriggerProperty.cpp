/*
 * Writes a request value into a node property under an IdleGuard. When the guard leaves scope, it
 * puts the idle value back, or removes a property the node did not have, unless the value already
 * reads idle. Read and Write pick the node getter and setter for bool, int and string, so the
 * three public overloads share one template.
 */
#include "TriggerProperty.h"

#include <mitkDataNode.h>
#include <mitkLogMacros.h>
#include <mitkPropertyList.h>

#include <exception>

namespace
{
  template <class T>
  bool Read(const mitk::DataNode* node, const char* key, T& value);

  template <>
  bool Read<bool>(const mitk::DataNode* node, const char* key, bool& value)
  {
    return node->GetBoolProperty(key, value);
  }

  template <>
  bool Read<int>(const mitk::DataNode* node, const char* key, int& value)
  {
    return node->GetIntProperty(key, value);
  }

  template <>
  bool Read<std::string>(const mitk::DataNode* node, const char* key, std::string& value)
  {
    return node->GetStringProperty(key, value);
  }

  void Write(mitk::DataNode* node, const char* key, bool value) { node->SetBoolProperty(key, value); }
  void Write(mitk::DataNode* node, const char* key, int value) { node->SetIntProperty(key, value); }
  void Write(mitk::DataNode* node, const char* key, const std::string& value)
  {
    node->SetStringProperty(key, value.c_str());
  }

  // Puts the idle value back on every exit unless an observer already did.
  template <class T>
  class IdleGuard
  {
  public:
    // Whether the key existed is recorded before the request is written, and it decides between
    // restoring the idle value and deleting the property.
    IdleGuard(mitk::DataNode* node, const char* key, const T& idle)
      : m_Node(node), m_Key(key), m_Idle(idle),
        m_Existed(node->GetPropertyList()->GetProperty(key) != nullptr)
    {
    }
    IdleGuard(const IdleGuard&) = delete;
    IdleGuard& operator=(const IdleGuard&) = delete;

    ~IdleGuard()
    {
      T value{};
      // A value an observer already set back to idle is left alone, and so is one that cannot be
      // read as T.
      if (!Read(m_Node, m_Key, value) || value == m_Idle)
        return;
      // A destructor must not throw, so a failed write-back is only logged.
      try
      {
        if (m_Existed)
          Write(m_Node, m_Key, m_Idle);
        else
          m_Node->GetPropertyList()->DeleteProperty(m_Key);
      }
      catch (const std::exception& e)
      {
        MITK_ERROR << "Could not put \"" << m_Key << "\" of " << m_Node->GetName() << " back to its idle value: " << e.what();
      }
    }

  private:
    mitk::DataNode* m_Node;
    const char* m_Key;
    T m_Idle;
    bool m_Existed;
  };

  template <class T>
  void SetTriggerOf(mitk::DataNode* node, const char* key, const T& request, const T& idle)
  {
    if (!node)
      return;
    // The guard is built before the write, so it still restores the idle value when Write throws.
    IdleGuard<T> guard(node, key, idle);
    Write(node, key, request);
  }
}

void SetTrigger(mitk::DataNode* node, const char* key, bool request, bool idle)
{
  SetTriggerOf(node, key, request, idle);
}

void SetTrigger(mitk::DataNode* node, const char* key, int request, int idle)
{
  SetTriggerOf(node, key, request, idle);
}

void SetTrigger(mitk::DataNode* node, const char* key, const std::string& request, const std::string& idle)
{
  SetTriggerOf(node, key, request, idle);
}
