#pragma once

#include <QDialog>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The about dialog's form.
class Ui_AboutDialog
{
public:
  QVBoxLayout* verticalLayout = nullptr;
  QLabel* logo = nullptr;
  QHBoxLayout* horizontalLayout = nullptr;
  QLabel* label_2 = nullptr;
  QLabel* axonelVersionLabel = nullptr;
  QHBoxLayout* horizontalLayout_3 = nullptr;
  QLabel* label_4 = nullptr;
  QLabel* mitkVersionLabel = nullptr;
  QLabel* label = nullptr;
  QHBoxLayout* horizontalLayout_2 = nullptr;
  QPushButton* closeButton = nullptr;

  void setupUi(QDialog* dialog);
  void retranslateUi(QDialog* dialog);
};

namespace Ui
{
  class AboutDialog : public Ui_AboutDialog
  {
  };
}

// The lab's logo, the product and framework versions, and the organisation.
class AboutDialog : public QDialog, public Ui_AboutDialog
{
  Q_OBJECT

public:
  explicit AboutDialog(QWidget* parent);
  ~AboutDialog() override;

  // NUL-terminated UTF-8; null gives an empty text.
  void Version(const char* text);
  void MITKVersion(const char* text);
};
