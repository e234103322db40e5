#pragma once
// Answers the modal windows that a widget test or a scripted program run opens (file dialogs,
// message boxes, any dialog), one scripted step per window. Needs no test framework: what goes
// wrong is handed to ModalFailureReport() (QmitkTestingGTest.h makes that a test failure).

#include <QmitkTestingFileDialog.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

namespace QmitkTesting
{
  using FailureReport = std::function<void(const std::string&)>;

  // Where the scripts report what went wrong; the log until set.
  inline FailureReport& ModalFailureReport()
  {
    static FailureReport report = [](const std::string& message) { qCritical().noquote() << message.c_str(); };
    return report;
  }

  inline void ModalFailure(const std::string& message)
  {
    ModalFailureReport()(message);
  }

  inline std::string ClassOf(const QWidget* window)
  {
    return window ? window->metaObject()->className() : "(none)";
  }

  // Answers the modal windows that appear, one step per window, in order. A window with no
  // step left (or one still open ten seconds after its step) is a failure and is rejected;
  // so is a step left unanswered when the script ends.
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
    ~ModalScript() override
    {
      if (m_Next != m_Steps.size())
        ModalFailure("modal windows answered: " + std::to_string(m_Next) + " of " + std::to_string(m_Steps.size()));
    }

    std::size_t Answered() const { return m_Next; }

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
          ModalFailure("modal window left open: " + ClassOf(window));
          if (auto* dialog = qobject_cast<QDialog*>(window))
            dialog->reject();
        }
        return;
      }
      m_Handled.push_back(window);
      m_Clock.restart();
      if (m_Next >= m_Steps.size())
      {
        ModalFailure("unexpected modal window: " + ClassOf(window) + " \"" + window->windowTitle().toStdString() + "\"");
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

  // Closes a window that is not what a step expected.
  inline void RejectUnexpected(QWidget* window, const std::string& expected)
  {
    ModalFailure("expected " + expected + ", got " + ClassOf(window));
    if (auto* dialog = qobject_cast<QDialog*>(window))
      dialog->reject();
    else if (window)
      window->close();
  }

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

  // Chooses the path (and the filter, when given) in a file dialog; an empty path cancels it.
  inline ModalScript::Step AnswerFileDialog(Shown* shown, const QString& choice, const QString& filter = QString())
  {
    return [=](QWidget* window) {
      auto* dialog = qobject_cast<QFileDialog*>(window);
      if (!dialog)
        return RejectUnexpected(window, "a file dialog");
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
      if (!ChooseInFileDialog(dialog, choice))
      {
        ModalFailure("the file dialog did not take " + choice.toStdString());
        dialog->reject();
      }
    };
  }

  // Clicks the button of that text (or the standard Cancel button for "Cancel", or closes
  // the box for an empty text) and records the box's text and buttons.
  inline ModalScript::Step AnswerMessageBox(const QString& button, QString* text = nullptr, QStringList* buttons = nullptr,
                                            QString* defaultButton = nullptr)
  {
    return [=](QWidget* window) {
      auto* box = qobject_cast<QMessageBox*>(window);
      if (!box)
        return RejectUnexpected(window, "a message box");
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
      if (button == "Cancel" && box->button(QMessageBox::Cancel))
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
      ModalFailure("no button " + button.toStdString() + " in the message box \"" + box->text().toStdString() + "\"");
      box->reject();
    };
  }

  // Qt's own question of the file dialog when the chosen file exists.
  inline ModalScript::Step ConfirmReplace()
  {
    return [](QWidget* window) {
      auto* box = qobject_cast<QMessageBox*>(window);
      if (!box || !box->button(QMessageBox::Yes))
        return RejectUnexpected(window, "the question to replace the file");
      box->button(QMessageBox::Yes)->click();
    };
  }

  // Accepts every message box while alive and keeps "<title>: <text>" of each, in order.
  class MessageBoxAnswerer
  {
  public:
    MessageBoxAnswerer()
    {
      QObject::connect(&m_Timer, &QTimer::timeout, [this] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
        {
          m_Texts.push_back(box->windowTitle().toStdString() + ": " + box->text().toStdString());
          box->accept();
        }
      });
      m_Timer.start(10);
    }

    const std::vector<std::string>& Texts() const { return m_Texts; }

  private:
    std::vector<std::string> m_Texts;
    QTimer m_Timer;
  };
}
