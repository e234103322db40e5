#pragma once
// A set of fiber ids as one bit per fiber of a bundle.

#include <QSet>

#include <algorithm>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Orvek
{
  namespace Fiber
  {
    // Ids 0 .. Universe()-1, one bit each. Set operations work word by word and never shrink the
    // storage, so a set reused for a bundle of the same size does not allocate. Iteration is in
    // increasing id order. Ids outside the universe are never members.
    class FiberIdSet
    {
    public:
      FiberIdSet() = default;
      explicit FiberIdSet(std::size_t universe) { Reset(universe); }

      // Empties the set and makes it hold ids below universe.
      void Reset(std::size_t universe)
      {
        m_Universe = universe;
        m_Words.assign(WordCount(universe), 0);
      }
      std::size_t Universe() const { return m_Universe; }
      void Clear() { std::fill(m_Words.begin(), m_Words.end(), 0); }
      // Every id of the universe.
      void Fill();

      void Insert(long long id)
      {
        if (id >= 0 && static_cast<std::size_t>(id) < m_Universe)
          m_Words[static_cast<std::size_t>(id) >> 6] |= Bit(id);
      }
      void Erase(long long id)
      {
        if (id >= 0 && static_cast<std::size_t>(id) < m_Universe)
          m_Words[static_cast<std::size_t>(id) >> 6] &= ~Bit(id);
      }
      bool Contains(long long id) const
      {
        return id >= 0 && static_cast<std::size_t>(id) < m_Universe &&
               (m_Words[static_cast<std::size_t>(id) >> 6] & Bit(id)) != 0;
      }
      // Inserts ids begin .. end-1 (clipped to the universe).
      void InsertRange(long long begin, long long end);

      std::size_t Count() const;
      bool Empty() const;

      // In place; the other set's universe may differ (missing ids count as absent).
      FiberIdSet& operator|=(const FiberIdSet& other);
      FiberIdSet& operator&=(const FiberIdSet& other);
      FiberIdSet& Subtract(const FiberIdSet& other);
      // this = a & b without allocating when the universe is unchanged.
      void AssignIntersection(const FiberIdSet& a, const FiberIdSet& b);

      // Same members (the universes may differ).
      bool operator==(const FiberIdSet& other) const;
      bool operator!=(const FiberIdSet& other) const { return !(*this == other); }
      bool operator==(const QSet<long long>& other) const;

      template <typename F>
      void ForEach(F&& f) const
      {
        for (std::size_t w = 0; w < m_Words.size(); ++w)
        {
          std::uint64_t bits = m_Words[w];
          while (bits)
          {
            const int b = __builtin_ctzll(bits);
            f(static_cast<long long>((w << 6) + static_cast<std::size_t>(b)));
            bits &= bits - 1;
          }
        }
      }

      QSet<long long> ToQSet() const;
      // Writes the members into out (cleared first, its storage kept where possible).
      void ToQSet(QSet<long long>& out) const;
      static FiberIdSet FromQSet(const QSet<long long>& ids, std::size_t universe);

      const std::uint64_t* Words() const { return m_Words.data(); }
      std::size_t NumberOfWords() const { return m_Words.size(); }

    private:
      static std::size_t WordCount(std::size_t universe) { return (universe + 63) >> 6; }
      static std::uint64_t Bit(long long id) { return std::uint64_t(1) << (static_cast<std::size_t>(id) & 63); }

      std::size_t m_Universe = 0;
      std::vector<std::uint64_t> m_Words;
    };
  } // namespace Fiber
} // namespace Orvek
