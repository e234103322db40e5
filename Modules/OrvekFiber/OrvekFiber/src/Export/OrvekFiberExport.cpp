/*
 * Builds new fiber bundles from the fibers that mapper data marks as shown, with float points. A
 * part (one tract group) writes its own fiber ids from the source bundle. A FiberMapperData writes
 * either its whole part or all its active parts. NewFiberBundle then puts the written lines,
 * points and optional colours into one filtered bundle.
 */
#include "OrvekFiberNodeData.h"

#include <FiberKernels.h>
#include <FiberProperties.h>

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkUnsignedCharArray.h>

#include <vector>

namespace Orvek
{
  namespace Fiber
  {
    namespace
    {
      vtkSmartPointer<vtkPoints> NewFloatPoints()
      {
        auto points = vtkSmartPointer<vtkPoints>::New();
        points->SetDataTypeToFloat();
        return points;
      }
    } // namespace

    void PartMapperData::FiberBundleFromData(mitk::FilteredFiberBundle* source, vtkCellArray* lines, vtkPoints* points,
                                             vtkUnsignedCharArray* colors, vtkCellData* cellData,
                                             FiberIdSet* written) const
    {
      // A null source, or a source without poly data, appends nothing.
      vtkPolyData* fibers = source ? source->GetFiberPolyData().GetPointer() : nullptr;
      if (!fibers)
        return;
      // Ids are collected in ForEach order. With a written set, a fiber already written is skipped
      // and a new one is recorded. For example, parts {1,2} then {2,3} write 1, 2 and then only 3.
      std::vector<vtkIdType> cells;
      cells.reserve(m_FiberIds.Count());
      m_FiberIds.ForEach([&](long long id) {
        if (written)
        {
          if (written->Contains(id))
            return;
          written->Insert(id);
        }
        cells.push_back(static_cast<vtkIdType>(id));
      });
      // Point colours are taken from the source's own colour array.
      const FiberSource fiberSource(fibers, source->GetFiberColors());
      AppendFibers(fiberSource, cells.data(), static_cast<vtkIdType>(cells.size()), lines, points, colors);
      // One property row is saved per written cell, in the same order as the cells, so the rows
      // follow the lines appended above.
      if (cellData)
      {
        PropertiesHelperToWriteTrk properties(fibers->GetCellData(), cellData);
        for (vtkIdType cell : cells)
          properties.Save(static_cast<unsigned int>(cell));
      }
    }

    mitk::FilteredFiberBundle::Pointer PartMapperData::FiberBundleFromData(mitk::FilteredFiberBundle* source,
                                                                          bool withColors, bool withProperties) const
    {
      // An empty part or a missing source gives null rather than an empty bundle.
      if (m_NbPoints == 0 || !source)
        return nullptr;
      auto lines = vtkSmartPointer<vtkCellArray>::New();
      auto points = NewFloatPoints();
      // The colour array is sized for this part's points only. It stays null when colours are not
      // asked for, so NewFiberBundle sets none.
      auto colors = withColors ? mitk::FiberBundle::GetNewColorArray(m_NbPoints) : nullptr;
      auto polyData = vtkSmartPointer<vtkPolyData>::New();
      // The property settings are copied onto the new poly data before its cell data receives the
      // rows.
      if (withProperties)
        CopyPropertiesSettings(source->GetFiberPolyData(), polyData);
      FiberBundleFromData(source, lines, points, colors, withProperties ? polyData->GetCellData() : nullptr);
      return NewFiberBundle(polyData, lines, points, colors);
    }

    void FiberMapperData::FiberBundleFromData(vtkCellArray* lines, vtkPoints* points, vtkUnsignedCharArray* colors,
                                              vtkCellData* cellData) const
    {
      // The whole part is written once, with no de-duplication set.
      if (m_IsWhole)
      {
        m_Whole.FiberBundleFromData(m_Bundle, lines, points, colors, cellData);
        return;
      }
      // A fiber shown by several tract groups is written once, with the first group.
      FiberIdSet written(m_Bundle ? static_cast<std::size_t>(m_Bundle->GetFiberPolyData()->GetNumberOfCells()) : 0);
      // Parts are visited in map order, which decides which group counts as first. Inactive parts
      // are skipped.
      for (const auto& [node, part] : m_Parts)
        if (part.m_Active)
          part.FiberBundleFromData(m_Bundle, lines, points, colors, cellData, &written);
    }

    mitk::FilteredFiberBundle::Pointer FiberMapperData::FiberBundleFromData(bool withColors, bool withProperties) const
    {
      auto lines = vtkSmartPointer<vtkCellArray>::New();
      auto points = NewFloatPoints();
      vtkSmartPointer<vtkUnsignedCharArray> colors;
      // Colours are also kept when the bundle is not coloured by orientation, so that its own
      // colouring survives the copy.
      if (withColors || (m_Bundle && m_Bundle->m_Coloring != mitk::FilteredFiberBundle::ORIENTATION))
        colors = mitk::FiberBundle::GetNewColorArray(TotalNbPoints());
      auto polyData = vtkSmartPointer<vtkPolyData>::New();
      if (withProperties && m_Bundle)
        CopyPropertiesSettings(m_Bundle->GetFiberPolyData(), polyData);
      FiberBundleFromData(lines, points, colors, withProperties ? polyData->GetCellData() : nullptr);
      return NewFiberBundle(polyData, lines, points, colors);
    }

    mitk::FilteredFiberBundle::Pointer NewFiberBundle(vtkSmartPointer<vtkPolyData> polyData, vtkCellArray* lines,
                                                      vtkPoints* points, vtkUnsignedCharArray* colors)
    {
      polyData->SetPoints(points);
      polyData->SetLines(lines);
      auto bundle = mitk::FilteredFiberBundle::New(polyData);
      // A null colour array leaves the bundle without colours set here.
      if (colors)
        bundle->SetFiberColors(vtkSmartPointer<vtkUnsignedCharArray>(colors));
      return bundle;
    }
  } // namespace Fiber
} // namespace Orvek
