/*
 * Lets code notify listeners with one argument. A delegate binds an object to a member function;
 * Message1 keeps cloned delegates and calls them in order of registration on Send.
 */
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace mitk
{
  // A one-argument message with listeners (member-function delegates or plain functions).
  // Listeners run over a snapshot, so they may add or remove listeners while notified.
  template <class A>
  class MessageDelegate1Base
  {
  public:
    virtual ~MessageDelegate1Base() = default;
    virtual void Execute(A a) const = 0;
    virtual bool Equals(const MessageDelegate1Base* other) const = 0;
    virtual MessageDelegate1Base* Clone() const = 0;
  };

  template <class R, class A, class Ret = void>
  class MessageDelegate1 : public MessageDelegate1Base<A>
  {
  public:
    using Method = Ret (R::*)(A);
    // The object is not owned and must outlive the delegate's registration, because Execute calls
    // through the raw pointer.
    MessageDelegate1(R* object, Method method) : m_Object(object), m_Method(method) {}
    // The member function's return value is dropped.
    void Execute(A a) const override { (m_Object->*m_Method)(a); }
    bool Equals(const MessageDelegate1Base<A>* other) const override
    {
      // Delegates of another type never match, even with the same object.
      auto* o = dynamic_cast<const MessageDelegate1*>(other);
      return o && o->m_Object == m_Object && o->m_Method == m_Method;
    }
    MessageDelegate1Base<A>* Clone() const override { return new MessageDelegate1(*this); }

  private:
    R* m_Object;
    Method m_Method;
  };

  template <class A>
  class Message1
  {
  public:
    Message1() = default;
    Message1(const Message1&) = delete;
    Message1& operator=(const Message1&) = delete;

    // Duplicates are ignored, so a delegate registered twice still runs once per send; the clone
    // lets the caller pass a temporary.
    void AddListener(const MessageDelegate1Base<A>& delegate)
    {
      for (const auto& l : m_Listeners)
        if (l->Equals(&delegate))
          return;
      m_Listeners.emplace_back(delegate.Clone());
    }
    void operator+=(const MessageDelegate1Base<A>& delegate) { AddListener(delegate); }

    void RemoveListener(const MessageDelegate1Base<A>& delegate)
    {
      m_Listeners.erase(std::remove_if(m_Listeners.begin(), m_Listeners.end(),
                                       [&](const auto& l) { return l->Equals(&delegate); }),
                        m_Listeners.end());
    }
    void operator-=(const MessageDelegate1Base<A>& delegate) { RemoveListener(delegate); }

    void Send(A a) const
    {
      // Copying the shared pointers keeps each delegate alive through this send, even one removed
      // meanwhile. A listener added during the send is not in the snapshot and first runs on the
      // next send.
      const auto snapshot = m_Listeners;
      for (const auto& l : snapshot)
      {
        // Skip listeners removed by an earlier one during this send.
        if (std::find(m_Listeners.begin(), m_Listeners.end(), l) != m_Listeners.end())
          l->Execute(a);
      }
    }
    void operator()(A a) const { Send(a); }

    std::size_t GetListenerCount() const { return m_Listeners.size(); }

  private:
    std::vector<std::shared_ptr<MessageDelegate1Base<A>>> m_Listeners;
  };
}
