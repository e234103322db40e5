/*
 * Any keeps one value behind the Placeholder interface, and the templated Holder<T> supplies the
 * value's type_info, a deep copy and a text form. The any_cast functions compare the stored
 * type_info with the requested type exactly and only then downcast to Holder<T>, so no conversions
 * apply. ToString goes through detail::ValueToStream, which picks the form at compile time: bool
 * words, strings, bracketed vectors, braced maps, operator<<, and otherwise the
 * implementation-defined type name.
 */
#pragma once

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

namespace us
{
  class Any;

  namespace detail
  {
    template <typename T, typename = void>
    struct IsStreamable : std::false_type
    {
    };
    // The specialization is chosen only when streaming a const T compiles. It is true for int and
    // false for a struct with no operator<<.
    template <typename T>
    struct IsStreamable<T, std::void_t<decltype(std::declval<std::ostream&>() << std::declval<const T&>())>>
      : std::true_type
    {
    };

    // Declared ahead because SequenceToStream and ValueToStream call each other for nested
    // containers such as vector<vector<int>>.
    template <typename T>
    void ValueToStream(std::ostream& os, const T& value);

    template <typename T>
    void SequenceToStream(std::ostream& os, const T& sequence)
    {
      os << '[';
      bool first = true;
      for (const auto& element : sequence)
      {
        // The separator goes before every element but the first: {1, 2, 3} gives "[1, 2, 3]", and
        // an empty vector gives "[]".
        if (!first)
          os << ", ";
        first = false;
        ValueToStream(os, element);
      }
      os << ']';
    }

    // Only std::vector and std::map are recognized. Other containers fall through to operator<< or
    // to the type name.
    template <typename T>
    struct IsVector : std::false_type
    {
    };
    template <typename T, typename A>
    struct IsVector<std::vector<T, A>> : std::true_type
    {
    };
    template <typename T>
    struct IsMap : std::false_type
    {
    };
    template <typename K, typename V, typename C, typename A>
    struct IsMap<std::map<K, V, C, A>> : std::true_type
    {
    };

    template <typename T>
    void ValueToStream(std::ostream& os, const T& value)
    {
      // bool is tested first because it is streamable too and would otherwise print as 1 or 0.
      if constexpr (std::is_same_v<T, bool>)
        os << (value ? "true" : "false");
      else if constexpr (std::is_same_v<T, std::string>)
        os << value;
      else if constexpr (IsVector<T>::value)
        SequenceToStream(os, value);
      else if constexpr (IsMap<T>::value)
      {
        os << '{';
        bool first = true;
        // Each entry prints as key, then " : ", then value. A map from "a" to 1 gives "{a : 1}",
        // in the map's key order.
        for (const auto& entry : value)
        {
          if (!first)
            os << ", ";
          first = false;
          ValueToStream(os, entry.first);
          os << " : ";
          ValueToStream(os, entry.second);
        }
        os << '}';
      }
      else if constexpr (IsStreamable<T>::value)
        os << value;
      else
        os << typeid(T).name();
    }
  }

  // Holds one value of any copyable type. Character strings are stored as std::string.
  class Any
  {
  public:
    Any() = default;

    // The enable_if keeps this template from taking over copying and moving of Any itself. D is
    // the decayed type that gets stored.
    template <typename V, typename D = std::decay_t<V>, typename = std::enable_if_t<!std::is_same_v<D, Any>>>
    Any(V&& value)
    {
      // A string literal and a char pointer both end up stored as std::string, and a null pointer
      // becomes the empty string. So any_cast<std::string> finds them and any_cast<const char*>
      // returns null.
      if constexpr (std::is_array_v<std::remove_reference_t<V>> && (std::is_same_v<D, const char*> || std::is_same_v<D, char*>))
        m_Content = std::make_unique<Holder<std::string>>(std::string(value));
      else if constexpr (std::is_same_v<D, const char*> || std::is_same_v<D, char*>)
        m_Content = std::make_unique<Holder<std::string>>(std::string(value ? value : ""));
      else
        m_Content = std::make_unique<Holder<D>>(std::forward<V>(value));
    }

    // Deep copy through the holder's virtual Clone. An empty source gives an empty copy.
    Any(const Any& other) : m_Content(other.m_Content ? other.m_Content->Clone() : nullptr) {}
    Any(Any&& other) noexcept = default;
    Any& operator=(const Any& other)
    {
      // Copy-and-swap: the copy is finished before *this changes, so a throwing copy leaves *this
      // as it was, and self-assignment works.
      Any(other).Swap(*this);
      return *this;
    }
    Any& operator=(Any&& other) noexcept = default;
    template <typename V, typename D = std::decay_t<V>, typename = std::enable_if_t<!std::is_same_v<D, Any>>>
    Any& operator=(V&& value)
    {
      // Goes through the converting constructor, so the same string rules apply to assigned
      // values.
      Any(std::forward<V>(value)).Swap(*this);
      return *this;
    }

    void Swap(Any& other) noexcept { m_Content.swap(other.m_Content); }
    bool Empty() const { return !m_Content; }
    // typeid(void) when empty.
    const std::type_info& Type() const { return m_Content ? m_Content->Type() : typeid(void); }
    // Text form of the value: numbers as streamed, bool as "true"/"false", vectors as
    // "[a, b]", maps as "{k : v}"; the empty string when empty.
    std::string ToString() const { return m_Content ? m_Content->ToString() : std::string(); }

  private:
    template <typename T>
    friend T* any_cast(Any* any);
    template <typename T>
    friend const T* any_cast(const Any* any);

    struct Placeholder
    {
      virtual ~Placeholder() = default;
      virtual const std::type_info& Type() const = 0;
      virtual std::unique_ptr<Placeholder> Clone() const = 0;
      virtual std::string ToString() const = 0;
    };

    template <typename T>
    struct Holder : Placeholder
    {
      template <typename U>
      explicit Holder(U&& v) : value(std::forward<U>(v))
      {
      }
      const std::type_info& Type() const override { return typeid(T); }
      // Copies the value into a fresh Holder, so an Any and its copy never share a value.
      std::unique_ptr<Placeholder> Clone() const override { return std::make_unique<Holder<T>>(value); }
      std::string ToString() const override
      {
        std::ostringstream os;
        detail::ValueToStream(os, value);
        return os.str();
      }
      T value;
    };

    std::unique_ptr<Placeholder> m_Content;
  };

  // Derives from std::bad_cast, so handlers for either type catch it. what() returns the message
  // built by the cast.
  class BadAnyCastException : public std::bad_cast
  {
  public:
    explicit BadAnyCastException(std::string message) : m_Message(std::move(message)) {}
    const char* what() const noexcept override { return m_Message.c_str(); }

  private:
    std::string m_Message;
  };

  // Null when the Any is null, empty or holds another type (the type must match exactly).
  template <typename T>
  T* any_cast(Any* any)
  {
    // An empty Any reports typeid(void) and fails this test. The static_cast below relies on the
    // exact type match.
    if (!any || any->Type() != typeid(T))
      return nullptr;
    return &static_cast<Any::Holder<T>*>(any->m_Content.get())->value;
  }

  template <typename T>
  const T* any_cast(const Any* any)
  {
    if (!any || any->Type() != typeid(T))
      return nullptr;
    return &static_cast<const Any::Holder<T>*>(any->m_Content.get())->value;
  }

  // A copy of the value; throws BadAnyCastException when the Any holds another type.
  template <typename T>
  T any_cast(const Any& any)
  {
    using V = std::remove_cv_t<std::remove_reference_t<T>>;
    // cv-qualifiers and references are stripped first, so any_cast<const int&> looks up a stored
    // int.
    const V* value = any_cast<V>(&any);
    if (!value)
      throw BadAnyCastException(std::string("us::any_cast: holds ") + any.Type().name() + ", not " +
                                typeid(V).name());
    return *value;
  }

  // A reference to the held value; throws BadAnyCastException when the Any holds another type.
  template <typename T>
  T& ref_any_cast(Any& any)
  {
    // The reference points into the Any and stays valid until the Any is assigned, swapped or
    // destroyed.
    T* value = any_cast<T>(&any);
    if (!value)
      throw BadAnyCastException(std::string("us::ref_any_cast: holds ") + any.Type().name() + ", not " +
                                typeid(T).name());
    return *value;
  }

  // Prints the same text as ToString, so an empty Any prints nothing.
  inline std::ostream& operator<<(std::ostream& os, const Any& any) { return os << any.ToString(); }
}
