#pragma once
// The process-wide peaks volumes, one per peaks-image node.

#include "OrvekFiberGlyph.h"

#include <itkSmartPointer.h>

#include <QObject>

#include <map>
#include <memory>

namespace mitk
{
  class DataNode;
  class Mapper;
}

namespace Orvek
{
  namespace Fiber
  {
    // Entries are shared: a tracker holding GetShared's pointer keeps the volume alive after
    // its entry is removed, so it never reads a destroyed volume.
    class MaximaData : public QObject
    {
      Q_OBJECT

    public:
      static MaximaData& Instance();

      // Registers the node and loads its image (null data or not an image: an empty entry).
      // A loaded node is left as it is; an entry that holds no peaks (made empty by Get, or
      // whose read failed) is loaded again. Loading errors reach the caller; the entry stays.
      void Add(const mitk::DataNode* node);
      // True when the node's entry holds the peaks read from an image.
      bool IsLoaded(const mitk::DataNode* node) const;
      // The node's entry, inserted empty when missing.
      Maxima& Get(const mitk::DataNode* node);
      // The node's entry as a shared pointer, inserted empty when missing.
      std::shared_ptr<Maxima> GetShared(const mitk::DataNode* node);
      // Forgets the node's entry; holders of a shared pointer keep their volume.
      void Remove(const mitk::DataNode* node);
      bool Contains(const mitk::DataNode* node) const { return m_MaximaMap.count(node) != 0; }
      std::size_t Size() const { return m_MaximaMap.size(); }

      // Draws the node's peaks as lines in the 2D views (coloured by orientation), none in 3D.
      void AddPeaksMapper(mitk::DataNode* node);
      // True while the node's 2D mapper is the peak-line mapper that AddPeaksMapper gave it (until
      // Remove). The file services' default peaks mapper has the same class name, so a type test
      // cannot tell them apart; this compares the mapper object itself.
      bool ShowsPeakLines(const mitk::DataNode* node) const;

    public slots:
      // Rereads every entry that holds an image (the drawn lines stay), then emits Reloaded.
      void ReloadAll();

    signals:
      void Reloaded();

    private:
      MaximaData() = default;
      ~MaximaData() override = default;

      std::map<const mitk::DataNode*, std::shared_ptr<Maxima>> m_MaximaMap;
      // The peak-line mapper given to each node, held so that its address cannot be reused by
      // another mapper while it is recorded.
      std::map<const mitk::DataNode*, itk::SmartPointer<mitk::Mapper>> m_PeaksMappers;
    };
  } // namespace Fiber
} // namespace Orvek
