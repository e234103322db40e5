#pragma once
// The modal dialog in which the user picks a tract group's active regions, their selection
// modes and NOT flags.

#include "OrvekFiberFiltering.h"

#include <QDialog>

#include <map>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QScrollArea;
class QWidget;

namespace mitk
{
  class DataNode;
}

namespace Orvek
{
  namespace Fiber
  {
    class ClickableLabel;

    class ActiveROIsDialogBox : public QDialog
    {
      Q_OBJECT

    public:
      // The widgets of one region's row.
      struct UILine
      {
        QCheckBox* m_Active = nullptr;
        ClickableLabel* m_Name = nullptr;
        QLabel* m_Color = nullptr;
        QComboBox* m_Mode = nullptr;
        QCheckBox* m_Not = nullptr;
      };

      // Lines that AutoSetup hands out per region node; null unless a caller sets it.
      static std::map<mitk::DataNode*, TractGroup::Line>* LinesToAutoSetup;

      explicit ActiveROIsDialogBox(QWidget* parent);
      ~ActiveROIsDialogBox() override;

      // Fills one row per region, runs the dialog and, when accepted, writes the rows into the
      // group's lines; true when a line changed.
      bool GenerateDialogBox(TractGroup& group, const mitk::DataNode* tractGroup,
                             const std::vector<mitk::DataNode*>& regions, bool hasAnatomy);
      // One row's widgets (without parent) for the region node and its line.
      UILine GetUILine(const std::vector<mitk::DataNode*>& regions, const TractGroup::Line& line,
                       const mitk::DataNode* node) const;
      const mitk::DataNode* GetTractGroup() const;

      // The group's lines from LinesToAutoSetup, without a dialog.
      static void AutoSetup(TractGroup& group, const std::vector<mitk::DataNode*>& regions, bool hasAnatomy);

      // The rows, for tests: by region node.
      const std::map<const mitk::DataNode*, UILine>& GetUILines() const { return m_UILines; }

    private:
      QLabel* m_NameHeader;
      QLabel* m_ColorHeader;
      QLabel* m_ModeHeader;
      QLabel* m_NotHeader;
      QScrollArea* m_ScrollArea;
      QWidget* m_ButtonHolder;
      const mitk::DataNode* m_TractGroup;
      std::map<const mitk::DataNode*, UILine> m_UILines;
    };

    // The region nodes in row order: without an anatomy, usable regions before plain surfaces;
    // then case-insensitive names.
    std::vector<mitk::DataNode*> GetOrderedIndexes(const std::vector<mitk::DataNode*>& regions, bool hasAnatomy);
    // No anatomy is loaded and the node holds a plain surface (not a selection object).
    bool IsSurfaceAndWeCare(const mitk::DataNode* node, bool hasAnatomy);
  } // namespace Fiber
} // namespace Orvek
