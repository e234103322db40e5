/*
 * Stores a set of fiber ids in [0, universe) as a bitmap of 64-bit words, with id i as bit i&63 of
 * word i>>6. It provides the set algebra, counting and QSet conversions that the filtering code
 * uses to combine selections. Binary operations accept sets of different sizes by treating missing
 * words as zero, and only the union grows the receiver.
 */
#include "OrvekFiberIdSet.h"

#include <algorithm>

namespace Orvek
{
  namespace Fiber
  {
    void FiberIdSet::Fill()
    {
      // Every word is set first. When the universe is not a multiple of 64, the last word is cut
      // back to its low universe&63 bits so no id at or past the universe is present; for example,
      // universe 70 leaves 6 bits in word 1. A universe of 0 skips the masking, so back() is never
      // reached on an empty word list.
      std::fill(m_Words.begin(), m_Words.end(), ~std::uint64_t(0));
      if (m_Universe & 63)
        m_Words.back() = (std::uint64_t(1) << (m_Universe & 63)) - 1;
    }

    void FiberIdSet::InsertRange(long long begin, long long end)
    {
      // The half-open range is clamped to [0, universe), so an empty or inverted range sets
      // nothing.
      begin = std::max<long long>(begin, 0);
      end = std::min<long long>(end, static_cast<long long>(m_Universe));
      for (long long id = begin; id < end;)
      {
        const std::size_t w = static_cast<std::size_t>(id) >> 6;
        const int lo = static_cast<int>(id & 63);
        // Each pass fills one word from bit lo up to bit hi-1. For example, [60,130) sets bits
        // 60..63 of word 0, all of word 1, then bits 0..1 of word 2.
        const long long wordEnd = std::min<long long>(end, static_cast<long long>((w + 1) << 6));
        const int hi = static_cast<int>(wordEnd - static_cast<long long>(w << 6)); // 1..64
        // A shift by 64 would be undefined, so a full upper mask is built directly.
        const std::uint64_t upper = hi == 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << hi) - 1;
        m_Words[w] |= upper & ~((std::uint64_t(1) << lo) - 1);
        id = wordEnd;
      }
    }

    std::size_t FiberIdSet::Count() const
    {
      std::size_t n = 0;
      for (std::uint64_t w : m_Words)
        n += static_cast<std::size_t>(__builtin_popcountll(w));
      return n;
    }

    bool FiberIdSet::Empty() const
    {
      return std::all_of(m_Words.begin(), m_Words.end(), [](std::uint64_t w) { return w == 0; });
    }

    FiberIdSet& FiberIdSet::operator|=(const FiberIdSet& other)
    {
      // The union takes the larger universe, so the receiver never shrinks.
      if (other.m_Universe > m_Universe)
      {
        m_Universe = other.m_Universe;
        m_Words.resize(other.m_Words.size(), 0);
      }
      for (std::size_t w = 0; w < other.m_Words.size(); ++w)
        m_Words[w] |= other.m_Words[w];
      return *this;
    }

    FiberIdSet& FiberIdSet::operator&=(const FiberIdSet& other)
    {
      const std::size_t common = std::min(m_Words.size(), other.m_Words.size());
      for (std::size_t w = 0; w < common; ++w)
        m_Words[w] &= other.m_Words[w];
      // Words past the other set's end intersect with nothing, so they become zero.
      std::fill(m_Words.begin() + static_cast<std::ptrdiff_t>(common), m_Words.end(), 0);
      return *this;
    }

    FiberIdSet& FiberIdSet::Subtract(const FiberIdSet& other)
    {
      const std::size_t common = std::min(m_Words.size(), other.m_Words.size());
      // Words past the other set's end are left as they are, since there is nothing to remove from
      // them.
      for (std::size_t w = 0; w < common; ++w)
        m_Words[w] &= ~other.m_Words[w];
      return *this;
    }

    void FiberIdSet::AssignIntersection(const FiberIdSet& a, const FiberIdSet& b)
    {
      // When this is b, copying a first would overwrite b, so a is intersected into it in place
      // and the universe stays b's.
      if (this == &b)
      {
        *this &= a;
        return;
      }
      if (this != &a)
      {
        m_Universe = a.m_Universe;
        m_Words.resize(a.m_Words.size());
        std::copy(a.m_Words.begin(), a.m_Words.end(), m_Words.begin());
      }
      *this &= b;
    }

    // Equality compares membership only: extra words on either side must be zero, and the
    // universes may differ.
    bool FiberIdSet::operator==(const FiberIdSet& other) const
    {
      const std::size_t common = std::min(m_Words.size(), other.m_Words.size());
      for (std::size_t w = 0; w < common; ++w)
        if (m_Words[w] != other.m_Words[w])
          return false;
      for (std::size_t w = common; w < m_Words.size(); ++w)
        if (m_Words[w])
          return false;
      for (std::size_t w = common; w < other.m_Words.size(); ++w)
        if (other.m_Words[w])
          return false;
      return true;
    }

    bool FiberIdSet::operator==(const QSet<long long>& other) const
    {
      // Ids in a QSet are distinct, so equal counts plus every id being contained means the same
      // members.
      if (static_cast<std::size_t>(other.size()) != Count())
        return false;
      for (long long id : other)
        if (!Contains(id))
          return false;
      return true;
    }

    QSet<long long> FiberIdSet::ToQSet() const
    {
      QSet<long long> out;
      ToQSet(out);
      return out;
    }

    // A fresh table filled in id order: erasing and inserting in place measured slower
    // (BM_VisibleSetRewrite).
    void FiberIdSet::ToQSet(QSet<long long>& out) const
    {
      out.clear();
      out.reserve(static_cast<qsizetype>(Count()));
      ForEach([&out](long long id) { out.insert(id); });
    }

    FiberIdSet FiberIdSet::FromQSet(const QSet<long long>& ids, std::size_t universe)
    {
      FiberIdSet set(universe);
      for (long long id : ids)
        set.Insert(id);
      return set;
    }
  } // namespace Fiber
} // namespace Orvek
