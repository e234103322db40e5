/*
 * Builds the about dialog's widgets in code and fills them. setupUi lays out the logo, two
 * caption-and-value rows for the product and framework versions, the organisation line and a
 * right-aligned close button, then calls retranslateUi for the fixed texts. AboutDialog runs
 * setupUi on itself and only then sets its title and version values. That order matters because
 * retranslateUi gives the version labels empty text and the window a placeholder title. Calling
 * retranslateUi again later would reset them the same way.
 */
#include "AboutDialog.h"

#include <QCoreApplication>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSizePolicy>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace
{
  // Used only as the window title; OrganisationLine is the text of the bottom label.
  const char* const OrganisationName = "Dravo Neuroimaging Lab";
  const char* const OrganisationLine = "Dravo Neuroimaging Lab, Orvek tractography group";

  // Creates a label owned by the dialog with the given object name and size policy. The
  // height-for-width flag is copied from the label's own default policy, so only the stretch
  // behaviour changes.
  QLabel* NewLabel(QDialog* dialog, const char* name, QSizePolicy::Policy h, QSizePolicy::Policy v)
  {
    auto* label = new QLabel(dialog);
    label->setObjectName(name);
    QSizePolicy policy(h, v);
    policy.setHeightForWidth(label->sizePolicy().hasHeightForWidth());
    label->setSizePolicy(policy);
    return label;
  }

  // Bold font for the two version values; the captions beside them stay regular.
  QFont BoldFont()
  {
    QFont font;
    font.setBold(true);
    font.setWeight(QFont::Bold);
    return font;
  }
}

void Ui_AboutDialog::setupUi(QDialog* dialog)
{
  // A name the caller already set is kept; only an unnamed dialog gets the default.
  if (dialog->objectName().isEmpty())
    dialog->setObjectName("AboutDialog");
  dialog->setWindowModality(Qt::WindowModal);
  dialog->resize(216, 316);
  QSizePolicy fixed(QSizePolicy::Fixed, QSizePolicy::Fixed);
  fixed.setHeightForWidth(dialog->sizePolicy().hasHeightForWidth());
  dialog->setSizePolicy(fixed);
  dialog->setModal(true);

  verticalLayout = new QVBoxLayout(dialog);
  verticalLayout->setObjectName("verticalLayout");
  // SetFixedSize makes the dialog follow the layout's size hint, and the user cannot resize it;
  // this works together with the Fixed size policy above.
  verticalLayout->setSizeConstraint(QLayout::SetFixedSize);

  logo = NewLabel(dialog, "logo", QSizePolicy::Preferred, QSizePolicy::MinimumExpanding);
  // Loaded from the Qt resource system; if the resource is missing, the pixmap is null and the
  // label shows nothing.
  logo->setPixmap(QPixmap(":/Images/logo_dravo.png"));
  logo->setAlignment(Qt::AlignCenter);
  verticalLayout->addWidget(logo);

  horizontalLayout = new QHBoxLayout();
  horizontalLayout->setObjectName("horizontalLayout");
  label_2 = NewLabel(dialog, "label_2", QSizePolicy::Minimum, QSizePolicy::Minimum);
  label_2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  horizontalLayout->addWidget(label_2);
  axonelVersionLabel = NewLabel(dialog, "axonelVersionLabel", QSizePolicy::Preferred, QSizePolicy::Preferred);
  axonelVersionLabel->setFont(BoldFont());
  horizontalLayout->addWidget(axonelVersionLabel);
  verticalLayout->addLayout(horizontalLayout);

  horizontalLayout_3 = new QHBoxLayout();
  horizontalLayout_3->setObjectName("horizontalLayout_3");
  label_4 = NewLabel(dialog, "label_4", QSizePolicy::Minimum, QSizePolicy::Minimum);
  label_4->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  horizontalLayout_3->addWidget(label_4);
  mitkVersionLabel = NewLabel(dialog, "mitkVersionLabel", QSizePolicy::Preferred, QSizePolicy::Preferred);
  mitkVersionLabel->setFont(BoldFont());
  horizontalLayout_3->addWidget(mitkVersionLabel);
  verticalLayout->addLayout(horizontalLayout_3);

  label = new QLabel(dialog);
  label->setObjectName("label");
  label->setAlignment(Qt::AlignCenter);
  verticalLayout->addWidget(label);

  horizontalLayout_2 = new QHBoxLayout();
  horizontalLayout_2->setObjectName("horizontalLayout_2");
  // The expanding spacer pushes the close button to the right edge.
  horizontalLayout_2->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  closeButton = new QPushButton(dialog);
  closeButton->setObjectName("closeButton");
  horizontalLayout_2->addWidget(closeButton);
  verticalLayout->addLayout(horizontalLayout_2);

  // Texts are set only once every widget exists, since retranslateUi writes to all of them.
  retranslateUi(dialog);
  // Close accepts the dialog, which ends a modal exec() in the caller.
  QObject::connect(closeButton, &QPushButton::clicked, dialog, &QDialog::accept);
  // Auto-connects slots named after a child's object name and signal, which is why each child is
  // given an object name.
  QMetaObject::connectSlotsByName(dialog);
}

void Ui_AboutDialog::retranslateUi(QDialog* dialog)
{
  dialog->setWindowTitle(QCoreApplication::translate("AboutDialog", "Dialog"));
  logo->setText(QString());
  label_2->setText(QCoreApplication::translate("AboutDialog", " Axonel version:"));
  // The version labels start empty; AboutDialog fills them after setupUi.
  axonelVersionLabel->setText(QString());
  label_4->setText(QCoreApplication::translate("AboutDialog", "MITK version:"));
  mitkVersionLabel->setText(QString());
  label->setText(QCoreApplication::translate("AboutDialog", OrganisationLine));
  closeButton->setText(QCoreApplication::translate("AboutDialog", "Close"));
}

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent, Qt::WindowFlags())
{
  setupUi(this);
  // Replaces the placeholder title that retranslateUi set.
  setWindowTitle(OrganisationName);
  Version("2026.07.0101");
  MITKVersion("2025.12.02");
  // Clears the context-help button hint from the title bar while keeping the other flags.
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
}

AboutDialog::~AboutDialog() = default;

void AboutDialog::Version(const char* text)
{
  axonelVersionLabel->setText(text ? QString::fromUtf8(text) : QString());
}

// Same conversion as Version, applied to the framework version label.
void AboutDialog::MITKVersion(const char* text)
{
  mitkVersionLabel->setText(text ? QString::fromUtf8(text) : QString());
}
