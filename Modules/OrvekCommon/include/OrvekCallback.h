#pragma once

#include "OrvekProperty.h"

#include <mitkDataNode.h>
#include <mitkProperties.h>
#include <mitkStringProperty.h>

#include <itkCommand.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace Orvek
{
  class DataManager;

  // A table of handlers that run when a watched object (as a rule a node's property) is
  // modified. The table has one running flag shared by all its handlers: while one of them
  // runs, changes it makes start no other handler of the same table, unless it clears
  // m_Running first. A node whose bool "DisableCallback" is true runs none of its handlers.
  //
  // Each registration keeps a reference to the object it watches and is dropped when its
  // node is destroyed. A handler may remove its own registration (or destroy the table);
  // the registration is freed once the handler has returned.
  class Callback
  {
  public:
    using Handler = std::function<void(mitk::DataNode*)>;

    // One registration: runs the handler with its node when the watched object is modified.
    class Command
    {
    public:
      Command(const std::string& name, mitk::DataNode* node, itk::Object* observed, Handler handler,
              bool* running);
      Command(const Command&) = delete;
      Command& operator=(const Command&) = delete;

      // Observer entry point; both arguments are ignored.
      void Execute(const itk::Object* caller, const itk::EventObject& event);

      const std::string& GetName() const { return m_Name; }

    private:
      friend class Callback;
      ~Command() = default;

      // Stops observing; frees the command now, or when its running handler returns.
      void Release();

      std::string m_Name;
      Handler m_Handler;
      mitk::DataNode* m_Node;
      itk::Object::Pointer m_Observed;
      bool* m_Running;
      unsigned long m_Tag = 0;
      itk::SmartPointer<itk::MemberCommand<Command>> m_Observer;
      int m_Depth = 0;
      bool m_Released = false;
    };

    Callback();
    ~Callback();
    Callback(const Callback&) = delete;
    Callback& operator=(const Callback&) = delete;

    // Watches the modified event of the object and runs the handler with the node.
    void SetCallback(const std::string& name, mitk::DataNode* node, itk::Object* observed, Handler handler);
    // Watches the node's property of that name (falling back on its data's properties);
    // registers nothing when neither has it.
    void Add(const std::string& name, mitk::DataNode* node, Handler handler);
    // Gives the node the property with the default value first when it lacks it.
    // Instances: int, bool and const char*.
    template <typename T>
    void Add(const std::string& name, T defaultValue, mitk::DataNode* node, Handler handler);
    // Watches any object for the node (registered under the empty name).
    void Add(mitk::DataNode* node, itk::Object* observed, Handler handler);
    // Removes the node's registrations of that name, or all of them for the empty name.
    void Remove(const mitk::DataNode* node, const std::string& name);

    // On "visible": showing a node shows its ancestors and its whole subtree, then calls
    // show; hiding it hides its subtree, then calls hide; final runs last in both cases.
    // The data manager is kept by reference and must outlive the registration.
    void AddVisibilityCallback(mitk::DataNode* node, std::function<void()> show, std::function<void()> hide,
                               std::function<void()> final, Orvek::DataManager& dataManager);
    void AddVisibilityCallback(mitk::DataNode* node, Orvek::DataManager& dataManager);

    // Set while one of this table's handlers runs; a handler may clear it.
    bool m_Running;

  private:
    void OnNodeDeleted(const itk::Object* node, const itk::EventObject& event);
    void WatchNode(mitk::DataNode* node);
    void UnwatchNode(const mitk::DataNode* node);

    std::map<const mitk::DataNode*, std::vector<Command*>> m_Commands;
    // Observer tags of the nodes' delete events.
    std::map<const mitk::DataNode*, unsigned long> m_NodeWatchers;
    itk::SmartPointer<itk::MemberCommand<Callback>> m_NodeDeleted;
  };

  template <>
  inline void Callback::Add<int>(const std::string& name, int defaultValue, mitk::DataNode* node, Handler handler)
  {
    if (!Property::HasProperty(node, name))
      node->GetPropertyList()->SetProperty(name, mitk::IntProperty::New(defaultValue));
    Add(name, node, std::move(handler));
  }

  template <>
  inline void Callback::Add<bool>(const std::string& name, bool defaultValue, mitk::DataNode* node, Handler handler)
  {
    if (!Property::HasProperty(node, name))
      node->GetPropertyList()->SetProperty(name, mitk::BoolProperty::New(defaultValue));
    Add(name, node, std::move(handler));
  }

  template <>
  inline void Callback::Add<const char*>(const std::string& name, const char* defaultValue, mitk::DataNode* node,
                                         Handler handler)
  {
    if (!Property::HasProperty(node, name))
      node->GetPropertyList()->SetProperty(name, mitk::StringProperty::New(defaultValue));
    Add(name, node, std::move(handler));
  }
}
