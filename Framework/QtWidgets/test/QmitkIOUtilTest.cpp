/*
 * Tests the Qt save helpers: the file filters offered for a data object, saving through a file
 * dialog, cancelling, and the message shown when no writer exists. Save opens modal dialogs that
 * run their own event loop. Each answer is therefore queued before the call with a zero-delay
 * timer and runs inside that loop.
 */
#include "QmitkRenderingTestHelpers.h"

#include <QmitkIOUtil.h>
#include <QmitkTestingFileDialog.h>

#include <mitkIOUtil.h>
#include <mitkPlaneGeometryData.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace
{
  // Answers the next modal dialog: a file dialog with the file name, a message box by closing it.
  void AnswerNextDialog(const QString& fileName, QString* seenMessage = nullptr)
  {
    QTimer::singleShot(0, [fileName, seenMessage]() {
      // The modal widget is looked up when the timer fires, which happens after the dialog has
      // opened.
      QWidget* modal = QApplication::activeModalWidget();
      if (auto* dialog = qobject_cast<QFileDialog*>(modal))
      {
        QmitkTesting::ChooseInFileDialog(dialog, fileName);
      }
      else if (auto* box = qobject_cast<QMessageBox*>(modal))
      {
        if (seenMessage)
          *seenMessage = box->text();
        box->accept();
      }
    });
  }
}

TEST(QmitkIOUtil, OffersTheWritersOfTheDataType)
{
  auto surface = qmitk::test::MakeBox(0, 1, 0, 1, 0, 1);
  const QStringList filters = QmitkIOUtil::GetFileSaveFilters(surface);
  ASSERT_FALSE(filters.isEmpty());
  // A surface can be written as .vtk, so the joined filters mention *.vtk.
  EXPECT_TRUE(filters.join(";").contains("*.vtk"));
  EXPECT_TRUE(QmitkIOUtil::GetFileSaveFilters(nullptr).isEmpty());
}

TEST(QmitkIOUtil, SavesWithTheChosenNameAndAddsTheExtension)
{
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  auto surface = qmitk::test::MakeBox(0, 1, 0, 1, 0, 1);
  const QString chosen = QDir(dir.path()).filePath("box");
  AnswerNextDialog(chosen);
  const QString saved = QmitkIOUtil::Save(surface, "box", dir.path());
  ASSERT_FALSE(saved.isEmpty());
  // The chosen name has no extension; the saved path is that name plus a dot and an extension.
  EXPECT_TRUE(saved.startsWith(chosen + "."));
  EXPECT_TRUE(QFileInfo::exists(saved));
  auto loaded = mitk::IOUtil::Load(saved.toStdString());
  ASSERT_EQ(loaded.size(), 1u);
}

TEST(QmitkIOUtil, CancellingSavesNothing)
{
  auto surface = qmitk::test::MakeBox(0, 1, 0, 1, 0, 1);
  QTimer::singleShot(0, []() {
    if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget()))
      dialog->reject();
  });
  // A rejected dialog makes Save return an empty string.
  EXPECT_TRUE(QmitkIOUtil::Save(surface, "box").isEmpty());
}

TEST(QmitkIOUtil, DataWithoutWritersIsReported)
{
  // A plane geometry has no writer.
  auto data = mitk::PlaneGeometryData::New();
  QString message;
  // No file name is needed, because only the message box is expected.
  AnswerNextDialog(QString(), &message);
  EXPECT_TRUE(QmitkIOUtil::Save(data, "plane").isEmpty());
  EXPECT_TRUE(message.contains("No writer")) << message.toStdString();
}
