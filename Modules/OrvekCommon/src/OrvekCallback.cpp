/*
 * Ties handlers to modification events of properties or other objects that belong to data nodes.
 * Each registration becomes a heap-allocated Command kept in a per-node list, and the table
 * watches each node's deletion so it can drop that node's commands. All commands of one table
 * share one running flag, so while any handler runs, events reaching any command of the same table
 * are ignored. A command deletes itself on release, and the delete waits while its own handler is
 * still on the stack.
 */
#include "OrvekCallback.h"

#include "OrvekDataManager.h"

#include <OrvekPropertyKeys.h>
#include <mitkPropertyKeys.h>

#include <exception>

namespace Orvek
{
  namespace
  {
    using CommandObserver = itk::MemberCommand<Callback::Command>;
    using TableObserver = itk::MemberCommand<Callback>;
  }

  Callback::Command::Command(const std::string& name, mitk::DataNode* node, itk::Object* observed, Handler handler,
                             bool* running)
    : m_Name(name), m_Handler(std::move(handler)), m_Node(node), m_Observed(observed), m_Running(running)
  {
  }

  void Callback::Command::Execute(const itk::Object*, const itk::EventObject&)
  {
    // A released command can still be reached by an event already in dispatch, and a null flag
    // means the owning table is gone.
    if (m_Released || !m_Running)
      return;
    bool disabled = false;
    // A node without the DisableCallback property leaves disabled false, so the handler runs.
    m_Node->GetBoolProperty(PropertyKeys::DisableCallback, disabled);
    if (*m_Running || disabled)
      return;

    *m_Running = true;
    // The depth tells Release that the handler is on the stack, so a release from inside the
    // handler defers the delete to the end of this call.
    ++m_Depth;
    std::exception_ptr error;
    try
    {
      m_Handler(m_Node);
    }
    catch (...)
    {
      // The exception is held so that the flag is reset and the deferred delete is done before it
      // propagates.
      error = std::current_exception();
    }
    --m_Depth;
    // The table is gone when the handler destroyed it.
    if (m_Running)
      *m_Running = false;
    if (m_Released && m_Depth == 0)
      delete this;
    if (error)
      std::rethrow_exception(error);
  }

  void Callback::Command::Release()
  {
    if (m_Released)
      return;
    m_Released = true;
    // Disarm first: an event being dispatched may still reach the observer.
    m_Observer->SetCallbackFunction(this, static_cast<CommandObserver::TConstMemberFunctionPointer>(nullptr));
    m_Observed->RemoveObserver(m_Tag);
    if (m_Depth == 0)
      delete this;
  }

  Callback::Callback() : m_Running(false), m_NodeDeleted(TableObserver::New())
  {
    m_NodeDeleted->SetCallbackFunction(this, &Callback::OnNodeDeleted);
  }

  Callback::~Callback()
  {
    // The deletion observer is disarmed first, so node deletions during teardown cannot call back
    // into this table.
    m_NodeDeleted->SetCallbackFunction(this, static_cast<TableObserver::TConstMemberFunctionPointer>(nullptr));
    // Both maps are moved into locals and emptied before any observer is removed, so the loops
    // below work only on the copies.
    const auto watchers = std::move(m_NodeWatchers);
    m_NodeWatchers.clear();
    const auto commands = std::move(m_Commands);
    m_Commands.clear();
    for (const auto& [node, tag] : watchers)
      const_cast<mitk::DataNode*>(node)->RemoveObserver(tag);
    for (const auto& [node, list] : commands)
      for (Command* command : list)
      {
        // A handler still running must not touch the flag of a destroyed table.
        command->m_Running = nullptr;
        command->Release();
      }
  }

  void Callback::SetCallback(const std::string& name, mitk::DataNode* node, itk::Object* observed, Handler handler)
  {
    if (!node || !observed)
      return;
    // The command gets a pointer to this table's shared running flag and deletes itself once it is
    // released.
    auto* command = new Command(name, node, observed, std::move(handler), &m_Running);
    command->m_Observer = CommandObserver::New();
    command->m_Observer->SetCallbackFunction(command, &Command::Execute);
    // Each command is listed under its node so that Remove and node deletion can find it.
    m_Commands[node].push_back(command);
    WatchNode(node);
    command->m_Tag = observed->AddObserver(itk::ModifiedEvent(), command->m_Observer);
  }

  void Callback::Add(const std::string& name, mitk::DataNode* node, Handler handler)
  {
    if (!node)
      return;
    // Nothing is registered when the node has no property of that name yet.
    if (mitk::BaseProperty* property = node->GetProperty(name.c_str()))
      SetCallback(name, node, property, std::move(handler));
  }

  void Callback::Add(mitk::DataNode* node, itk::Object* observed, Handler handler)
  {
    // With an empty name, this command can only be removed together with all the other commands of
    // the node.
    SetCallback(std::string(), node, observed, std::move(handler));
  }

  void Callback::Remove(const mitk::DataNode* node, const std::string& name)
  {
    const auto it = m_Commands.find(node);
    if (it == m_Commands.end())
      return;
    std::vector<Command*> removed;
    auto& list = it->second;
    for (auto c = list.begin(); c != list.end();)
    {
      // An empty name removes every command of the node.
      if (name.empty() || (*c)->m_Name == name)
      {
        removed.push_back(*c);
        c = list.erase(c);
      }
      else
        ++c;
    }
    if (list.empty())
    {
      m_Commands.erase(it);
      UnwatchNode(node);
    }
    for (Command* command : removed)
      command->Release();
  }

  void Callback::AddVisibilityCallback(mitk::DataNode* node, std::function<void()> show, std::function<void()> hide,
                                       std::function<void()> final, Orvek::DataManager& dataManager)
  {
    // The data manager is captured by reference and must outlive this callback. A node without a
    // Visible property counts as visible. Showing reveals all ancestors and descendants, while
    // hiding hides only the descendants.
    Add(mitk::PropertyKeys::Visible, node, [show, hide, final, &dataManager](mitk::DataNode* changed) {
      bool visible = true;
      changed->GetBoolProperty(mitk::PropertyKeys::Visible, visible);
      if (visible)
      {
        dataManager.ShowAllParents(changed);
        dataManager.ShowAllChildren(changed);
        if (show)
          show();
      }
      else
      {
        dataManager.HideAllChildren(changed);
        if (hide)
          hide();
      }
      if (final)
        final();
    });
  }

  void Callback::AddVisibilityCallback(mitk::DataNode* node, Orvek::DataManager& dataManager)
  {
    const auto nothing = [] {};
    AddVisibilityCallback(node, nothing, nothing, nothing, dataManager);
  }

  void Callback::WatchNode(mitk::DataNode* node)
  {
    // Each node gets one deletion observer, however many commands it carries.
    if (m_NodeWatchers.count(node) == 0)
      m_NodeWatchers[node] = node->AddObserver(itk::DeleteEvent(), m_NodeDeleted);
  }

  void Callback::UnwatchNode(const mitk::DataNode* node)
  {
    const auto it = m_NodeWatchers.find(node);
    if (it == m_NodeWatchers.end())
      return;
    const_cast<mitk::DataNode*>(node)->RemoveObserver(it->second);
    m_NodeWatchers.erase(it);
  }

  void Callback::OnNodeDeleted(const itk::Object* caller, const itk::EventObject&)
  {
    const auto* node = dynamic_cast<const mitk::DataNode*>(caller);
    // The node is already being deleted, so its observer is only forgotten, not removed, and its
    // commands are taken out of the table before they are released.
    m_NodeWatchers.erase(node);
    const auto it = m_Commands.find(node);
    if (it == m_Commands.end())
      return;
    const std::vector<Command*> removed = std::move(it->second);
    m_Commands.erase(it);
    for (Command* command : removed)
      command->Release();
  }
}
