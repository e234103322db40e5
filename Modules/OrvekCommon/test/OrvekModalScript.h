#pragma once
// Answers the modal windows that a widget test opens (file dialogs, message boxes), one scripted
// step per window.

#include <QmitkTestingFileDialog.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace OrvekModal
{
  // Answers the modal windows that appear, one step per window, in order. A window with no
  // step left (or one still open after ten seconds) fails the test and is closed.
  class ModalScript : public QObject
  {
  public:
    using Step = std::function<void(QWidget*)>;

    explicit ModalScript(std::vector<Step> steps) : m_Steps(std::move(steps))
    {
      connect(&m_Timer, &QTimer::timeout, this, &ModalScript::Poll);
      m_Timer.start(5);
      m_Clock.start();
    }
    ~ModalScript() override { EXPECT_EQ(m_Next, m_Steps.size()) << "modal windows answered"; }

  private:
    void Poll()
    {
      QWidget* window = QApplication::activeModalWidget();
      if (!window || !window->isVisible())
        return;
      if (Handled(window))
      {
        if (m_Clock.elapsed() > 10000)
        {
          ADD_FAILURE() << "modal window left open: " << window->metaObject()->className();
          if (auto* dialog = qobject_cast<QDialog*>(window))
            dialog->reject();
        }
        return;
      }
      m_Handled.push_back(window);
      m_Clock.restart();
      if (m_Next >= m_Steps.size())
      {
        ADD_FAILURE() << "unexpected modal window: " << window->metaObject()->className();
        QTimer::singleShot(0, window, [window] {
          if (auto* dialog = qobject_cast<QDialog*>(window))
            dialog->reject();
        });
        return;
      }
      // Run the step from its own timer: it may open a nested modal window, which this
      // poller must still see.
      Step step = m_Steps[m_Next++];
      QPointer<QWidget> target(window);
      QTimer::singleShot(0, this, [step, target] {
        if (target)
          step(target);
      });
    }

    bool Handled(QWidget* window) const
    {
      for (const auto& w : m_Handled)
        if (w == window)
          return true;
      return false;
    }

    std::vector<Step> m_Steps;
    std::size_t m_Next = 0;
    std::vector<QPointer<QWidget>> m_Handled; // a destroyed window no longer matches
    QTimer m_Timer;
    QElapsedTimer m_Clock;
  };

  // What a file dialog showed when it opened.
  struct Shown
  {
    QString title;
    QString directory;
    QString selectedFile;
    QString selectedFilter;
    QFileDialog::Options options;
    QFileDialog::FileMode fileMode = QFileDialog::AnyFile;
  };

  inline ModalScript::Step AnswerFileDialog(Shown* shown, const QString& choice, const QString& filter = QString())
  {
    return [=](QWidget* window) {
      auto* dialog = qobject_cast<QFileDialog*>(window);
      ASSERT_NE(dialog, nullptr) << window->metaObject()->className();
      if (shown)
      {
        shown->title = dialog->windowTitle();
        shown->directory = dialog->directory().absolutePath();
        shown->selectedFile = dialog->selectedFiles().value(0);
        shown->selectedFilter = dialog->selectedNameFilter();
        shown->options = dialog->options();
        shown->fileMode = dialog->fileMode();
      }
      if (choice.isEmpty())
      {
        dialog->reject();
        return;
      }
      if (!filter.isEmpty())
        dialog->selectNameFilter(filter);
      ASSERT_NE(dialog->findChild<QLineEdit*>("fileNameEdit"), nullptr);
      QmitkTesting::ChooseInFileDialog(dialog, choice);
    };
  }

  // Clicks the button of that text (or the standard Cancel button for "Cancel", or closes
  // the box for an empty text) and records the box's text and buttons.
  inline ModalScript::Step AnswerMessageBox(const QString& button, QString* text = nullptr, QStringList* buttons = nullptr,
                                     QString* defaultButton = nullptr)
  {
    return [=](QWidget* window) {
      auto* box = qobject_cast<QMessageBox*>(window);
      ASSERT_NE(box, nullptr) << window->metaObject()->className();
      if (text)
        *text = box->text();
      if (buttons)
      {
        for (QAbstractButton* b : box->buttons())
          *buttons << QString("%1:%2").arg(b == box->button(QMessageBox::Cancel) ? "Cancel" : b->text())
                        .arg(int(box->buttonRole(b)));
        buttons->sort();
      }
      if (defaultButton && box->defaultButton())
        *defaultButton = box->defaultButton() == box->button(QMessageBox::Cancel) ? "Cancel" : box->defaultButton()->text();
      if (button.isEmpty())
      {
        box->close();
        return;
      }
      if (button == "Cancel")
      {
        box->button(QMessageBox::Cancel)->click();
        return;
      }
      for (QAbstractButton* b : box->buttons())
        if (b->text() == button)
        {
          b->click();
          return;
        }
      ADD_FAILURE() << "no button " << button.toStdString();
      box->reject();
    };
  }

  // Qt's own question of the file dialog when the chosen file exists.
  inline ModalScript::Step ConfirmReplace()
  {
    return [](QWidget* window) {
      auto* box = qobject_cast<QMessageBox*>(window);
      ASSERT_NE(box, nullptr);
      box->button(QMessageBox::Yes)->click();
    };
  }
} // namespace OrvekModal
