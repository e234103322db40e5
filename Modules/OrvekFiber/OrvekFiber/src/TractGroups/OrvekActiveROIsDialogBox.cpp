/*
 * Builds a modal dialog that lists every region of a tract group as a row with an active check
 * box, name, colour swatch, selection mode and NOT check box. On confirmation it writes the rows
 * back into the group's lines. Rows are sorted by GetOrderedIndexes; without an anatomy, plain
 * surfaces come last and are greyed out, since the surface filtering cannot rasterise them.
 * GenerateDialogBox returns whether any line changed. AutoSetup fills the same lines without a
 * dialog, from the static LinesToAutoSetup presets.
 */
#include "OrvekActiveROIsDialogBox.h"

#include "OrvekClickableLabel.h"

#include <OrvekPredicate.h>

#include <mitkDataNode.h>
#include <mitkSurface.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace Orvek
{
  namespace Fiber
  {
    namespace
    {
      QString NameOf(const mitk::DataNode* node) { return QString::fromStdString(node->GetName()); }

      QLabel* CentredLabel(const char* text)
      {
        auto* label = new QLabel(text);
        label->setAlignment(Qt::AlignHCenter);
        return label;
      }

      // The node's "color" as an opaque 8-bit colour; white when it has none.
      QColor SwatchColor(const mitk::DataNode* node)
      {
        float rgb[3] = {1.0f, 1.0f, 1.0f};
        // The colour stays white if the node writes none.
        node->GetColor(rgb);
        int c[3];
        for (int i = 0; i < 3; ++i)
          c[i] = static_cast<int>(std::clamp(rgb[i], 0.0f, 1.0f) * 255.0f);
        return QColor(c[0], c[1], c[2]);
      }

      void FillBackground(QWidget* widget, const QColor& colour)
      {
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Window, colour);
        widget->setPalette(palette);
        // Without auto-fill, the palette's window colour is not painted behind the widget.
        widget->setAutoFillBackground(true);
      }

      const mitk::BaseData* RegionOf(const mitk::DataNode* node) { return node->GetData(); }
    } // namespace

    // Presets for AutoSetup, keyed by node; null means there are none.
    std::map<mitk::DataNode*, TractGroup::Line>* ActiveROIsDialogBox::LinesToAutoSetup = nullptr;

    bool IsSurfaceAndWeCare(const mitk::DataNode* node, bool hasAnatomy)
    {
      // True only with no anatomy, for surface data that is not a bounding object; the dialog
      // disables these rows.
      return !hasAnatomy && dynamic_cast<const mitk::Surface*>(node->GetData()) &&
             !Orvek::Predicate::IsBoundingObjectPredicate()->CheckNode(node);
    }

    std::vector<mitk::DataNode*> GetOrderedIndexes(const std::vector<mitk::DataNode*>& regions, bool hasAnatomy)
    {
      std::vector<mitk::DataNode*> ordered(regions);
      std::sort(ordered.begin(), ordered.end(), [hasAnatomy](const mitk::DataNode* a, const mitk::DataNode* b) {
        if (!hasAnatomy)
        {
          const bool surfaceA = IsSurfaceAndWeCare(a, false), surfaceB = IsSurfaceAndWeCare(b, false);
          // Without an anatomy, regions that are not such surfaces come first: a precedes b
          // exactly when b is one.
          if (surfaceA != surfaceB)
            return surfaceB;
        }
        // Within each of those classes, and always with an anatomy, rows follow case-insensitive
        // name order.
        return NameOf(a).toLower() < NameOf(b).toLower();
      });
      return ordered;
    }

    // The headers start without a parent; GenerateDialogBox adds them to the grid, which parents
    // them.
    ActiveROIsDialogBox::ActiveROIsDialogBox(QWidget* parent)
      : QDialog(parent),
        m_NameHeader(CentredLabel("ROI name")),
        m_ColorHeader(CentredLabel("Color")),
        m_ModeHeader(CentredLabel("Segment selection")),
        m_NotHeader(CentredLabel("NOT?")),
        m_ScrollArea(new QScrollArea(this)),
        m_ButtonHolder(new QWidget(this)),
        m_TractGroup(nullptr)
    {
      m_ScrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      m_ScrollArea->setMinimumWidth(400);
      m_ScrollArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);

      auto* confirm = new QPushButton("Confirm");
      confirm->setFixedSize(200, 25);
      auto* buttonLayout = new QGridLayout(m_ButtonHolder);
      buttonLayout->addWidget(confirm, 0, 0, Qt::AlignHCenter);
      // Releasing Confirm accepts the dialog and ends exec().
      connect(confirm, &QPushButton::released, this, &QDialog::accept);

      auto* layout = new QVBoxLayout(this);
      layout->addWidget(m_ScrollArea);
      layout->addWidget(m_ButtonHolder);
    }

    ActiveROIsDialogBox::~ActiveROIsDialogBox()
    {
      // Headers never placed in a row belong to no widget yet.
      for (QLabel* header : {m_NameHeader, m_ColorHeader, m_ModeHeader, m_NotHeader})
        if (!header->parent())
          delete header;
    }

    const mitk::DataNode* ActiveROIsDialogBox::GetTractGroup() const { return m_TractGroup; }

    ActiveROIsDialogBox::UILine ActiveROIsDialogBox::GetUILine(const std::vector<mitk::DataNode*>& regions,
                                                               const TractGroup::Line& line,
                                                               const mitk::DataNode* node) const
    {
      UILine row;
      row.m_Active = new QCheckBox;
      // A lone region is always shown checked.
      row.m_Active->setChecked(regions.size() == 1 || line.m_Active);

      row.m_Name = new ClickableLabel(NameOf(node));
      row.m_Name->setMinimumSize(200, 25);
      row.m_Name->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Preferred);
      row.m_Name->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
      FillBackground(row.m_Name, Qt::white);
      row.m_Name->setStyleSheet("border: 1px solid black");
      // Clicking the name toggles the row's check box.
      QObject::connect(row.m_Name, &ClickableLabel::clicked, row.m_Active, &QCheckBox::toggle);

      row.m_Color = new QLabel;
      FillBackground(row.m_Color, SwatchColor(node));
      row.m_Color->setFixedSize(25, 25);

      row.m_Mode = new QComboBox;
      // The item order matches the SelectionMode values, since the index is cast back to a mode
      // when the dialog is accepted.
      row.m_Mode->addItems({"Any part", "Either end", "Both end", "No end"});
      row.m_Mode->setCurrentIndex(line.m_Mode);

      row.m_Not = new QCheckBox;
      row.m_Not->setChecked(line.m_Not);
      // The row widgets have no parent until they are placed in the grid or parented to the
      // content.
      return row;
    }

    bool ActiveROIsDialogBox::GenerateDialogBox(TractGroup& group, const mitk::DataNode* tractGroup,
                                                const std::vector<mitk::DataNode*>& regions, bool hasAnatomy)
    {
      m_TractGroup = tractGroup;
      auto* content = new QWidget;
      auto* grid = new QGridLayout(content);
      // Row 0 holds the headers in columns 1 to 4; column 0 is for the check boxes.
      grid->addWidget(m_NameHeader, 0, 1);
      grid->addWidget(m_ColorHeader, 0, 2);
      grid->addWidget(m_ModeHeader, 0, 3);
      grid->addWidget(m_NotHeader, 0, 4);

      const QFontMetrics metrics(m_NameHeader->font());
      const auto width = [&metrics](const QString& text) { return metrics.horizontalAdvance(text); };
      int left = 0, right = 0;
      {
        // A default grid layout is made only to read its default margins.
        QGridLayout probe;
        const QMargins margins = probe.contentsMargins();
        left = margins.left();
        right = margins.right();
      }
      // The 200 reserves the name label's minimum width.
      const int base = left + right + width("ROI name") + width("Segment selection") + 2 * width("NOT?") + 200;
      int total = base;

      std::vector<const mitk::DataNode*> disabled;
      int r = 1;
      for (mitk::DataNode* node : GetOrderedIndexes(regions, hasAnatomy))
      {
        // operator[] creates a default line for a region that has none yet.
        const TractGroup::Line& line = group.m_Lines[RegionOf(node)];
        const UILine row = GetUILine(regions, line, node);
        m_UILines[node] = row;
        // A name wider than 200 takes the place of that reserve; for example, a 260-pixel name
        // makes total 60 more than base.
        total = std::max(total, width(NameOf(node)) + base - 200);
        grid->addWidget(row.m_Active, r, 0);
        grid->addWidget(row.m_Name, r, 1);
        if (IsSurfaceAndWeCare(node, hasAnatomy))
        {
          row.m_Active->setEnabled(false);
          row.m_Name->setEnabled(false);
          // The message spans the colour, mode and NOT columns.
          grid->addWidget(new QLabel(" Need a reference anatomy."), r, 2, 1, 3);
          // Kept with the dialog's widgets, never shown.
          for (QWidget* unused : {static_cast<QWidget*>(row.m_Color), static_cast<QWidget*>(row.m_Mode),
                                  static_cast<QWidget*>(row.m_Not)})
          {
            // Parenting the unplaced widgets to the content deletes them together with it.
            unused->setParent(content);
            unused->hide();
          }
          disabled.push_back(node);
        }
        else
        {
          grid->addWidget(row.m_Color, r, 2, Qt::AlignHCenter);
          grid->addWidget(row.m_Mode, r, 3);
          grid->addWidget(row.m_Not, r, 4, Qt::AlignHCenter);
        }
        ++r;
      }
      m_ScrollArea->setWidget(content);
      m_ScrollArea->setMinimumWidth(total);

      // A rejected dialog returns false and leaves the group untouched.
      if (exec() != QDialog::Accepted)
        return false;

      // Disabled rows are skipped below, so their lines keep their values.
      group.m_Changed = false;
      for (const auto& [node, row] : m_UILines)
      {
        if (std::find(disabled.begin(), disabled.end(), node) != disabled.end())
          continue;
        TractGroup::Line& line = group.m_Lines[RegionOf(node)];
        const bool active = row.m_Active->isChecked();
        const auto mode = static_cast<SelectionMode>(row.m_Mode->currentIndex());
        const bool negated = row.m_Not->isChecked();
        // A difference in the active state, the mode or NOT marks the group changed.
        if (!(active == line.m_Active && mode == line.m_Mode) || negated != line.m_Not)
          group.m_Changed = true;
        line.m_Active = active;
        line.m_Mode = mode;
        line.m_Not = negated;
      }
      return group.m_Changed;
    }

    void ActiveROIsDialogBox::AutoSetup(TractGroup& group, const std::vector<mitk::DataNode*>& regions,
                                        bool hasAnatomy)
    {
      const std::vector<mitk::DataNode*> ordered = GetOrderedIndexes(regions, hasAnatomy);
      // On this path existing lines are kept and m_Changed is not touched.
      if (!LinesToAutoSetup || LinesToAutoSetup->empty())
      {
        // Without lines to hand out, every region still gets a (default, inactive) line.
        for (mitk::DataNode* node : ordered)
          group.m_Lines[RegionOf(node)];
        return;
      }
      for (mitk::DataNode* node : ordered)
      {
        const auto preset = LinesToAutoSetup->find(node);
        // With presets, every listed region's line is replaced, by its preset or by a default line
        // when it has none.
        group.m_Lines[RegionOf(node)] = preset != LinesToAutoSetup->end() ? preset->second : TractGroup::Line();
      }
      group.m_Changed = true;
    }
  } // namespace Fiber
} // namespace Orvek
