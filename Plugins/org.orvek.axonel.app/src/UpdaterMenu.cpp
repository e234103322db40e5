/*
 * Provides a menu-bar entry that stays hidden unless an https version address answers with a dated
 * version newer than the built-in one. The constructor starts a single GET request. replyFinished
 * reads at most MaxReplyBytes, then reports an empty answer, ends the check quietly, or shows the
 * menu and asks in a box parented to the main window whether to open the download address. m_Reply
 * is the shared state: HideAndFree clears it on every path that ends the check, and the size guard
 * stops acting once it is null.
 */
#include "UpdaterMenu.h"

#include <OrvekMainWindow.h>

#include <mitkLog.h>

#include <QDate>
#include <QDesktopServices>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSslSocket>
#include <QStringList>
#include <QUrl>

#include <iostream>

namespace
{
  const char* const BuiltInVersion = "2026.07.01";
  const char* const MenuTitle = "Update available!";
  // The shipped addresses: empty, so the check does not run.
  const char* const VersionAddress = "";
  const char* const DownloadAddress = "";
  // Longer replies are aborted while they arrive, and replyFinished never reads more than this.
  constexpr qint64 MaxReplyBytes = 64;
  constexpr int TimeoutMs = 10000;

  // Splits year.month.day. Fewer than three parts gives an invalid date, and extra parts are
  // ignored, so "2026.07.02.5" reads as 2026-07-02. A part that is not a number, or that overflows
  // int, becomes 0, which QDate rejects as a year, month or day.
  QDate ToDate(const QString& text)
  {
    const QStringList parts = text.split('.');
    if (parts.size() < 3)
      return QDate();
    return QDate(parts[0].toInt(nullptr, 10), parts[1].toInt(nullptr, 10), parts[2].toInt(nullptr, 10));
  }

  // Requires a valid URL with the https scheme and a host, so http and file addresses are refused.
  bool IsHttps(const QUrl& url) { return url.isValid() && url.scheme() == "https" && !url.host().isEmpty(); }
}

UpdaterMenu::UpdaterMenu(QWidget* parent) : UpdaterMenu(parent, VersionAddress, DownloadAddress) {}

UpdaterMenu::UpdaterMenu(QWidget* parent, const QString& versionAddress, const QString& downloadAddress)
  : QMenu(parent), m_DownloadAddress(downloadAddress)
{
  // The menu starts hidden with its title already set, so it can sit in the menu bar before any
  // check has run.
  hide();
  menuAction()->setVisible(false);
  setTitle(MenuTitle);

  const QUrl url(versionAddress);
  // A refused address returns before a manager exists, so no request is made.
  if (versionAddress.isEmpty() || !IsHttps(url))
    return;

  // The manager is parented to the menu, so it and its replies go away with the menu.
  auto* manager = new QNetworkAccessManager(this);
  connect(manager, &QNetworkAccessManager::finished, this, &UpdaterMenu::replyFinished);
  QNetworkRequest request(url);
  // Aborts the transfer when no data moves for ten seconds.
  request.setTransferTimeout(TimeoutMs);
  // Follows redirects only when they do not step down from https to http.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  m_Reply = manager->get(request);
  if (m_Reply)
  {
    connect(m_Reply, &QNetworkReply::errorOccurred, this, &UpdaterMenu::replyError);
    // A version text is short: anything longer is not one.
    connect(m_Reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64) {
      // The null check stops the guard once HideAndFree has released the reply.
      if (m_Reply && received > MaxReplyBytes)
        m_Reply->abort();
    });
  }
  else
  {
    std::cout << "Skipping new version check because there's a problem with your Internet connetion.\n";
  }
}

bool UpdaterMenu::NewerVersion(const QString& current, const QString& remote) const
{
  // A version ending in .99 is never offered, whatever its date.
  if (remote.endsWith(".99"))
    return false;
  const QDate currentDate = ToDate(current);
  const QDate remoteDate = ToDate(remote);
  if (!remoteDate.isValid())
    return false;
  // A parsable remote date counts as newer when the built-in date cannot be parsed. For example,
  // 2026.07.02 against 2026.07.01 is newer, while 2026.06.30 is not.
  return !currentDate.isValid() || remoteDate > currentDate;
}

// Ends the check by hiding the menu and its action and scheduling the reply for deletion.
// deleteLater lets a signal that is still being delivered finish first.
void UpdaterMenu::HideAndFree()
{
  hide();
  menuAction()->setVisible(false);
  if (m_Reply)
  {
    m_Reply->deleteLater();
    m_Reply = nullptr;
  }
}

void UpdaterMenu::replyFinished(QNetworkReply* reply)
{
  // Trimming removes surrounding whitespace, such as a trailing newline, before the plain-version
  // match below.
  const QString published = QString::fromUtf8(reply->read(MaxReplyBytes)).trimmed();
  // Only a plain version text is echoed.
  static const QRegularExpression plain("^[0-9.]{1,32}$");
  std::cout << "Version string: " << (plain.match(published).hasMatch() ? published.toStdString() : "")
            << "\n";
  // Empty text is only reported; the menu and the reply are left as they are.
  if (published.isEmpty())
  {
    ReportEmptyReply(QSslSocket::sslLibraryVersionNumber());
    return;
  }
  // Both a version that is not newer and a text with characters other than digits and dots end the
  // check without showing anything.
  if (!NewerVersion(BuiltInVersion, published) || !plain.match(published).hasMatch())
  {
    HideAndFree();
    return;
  }
  // The menu entry becomes visible before the modal box blocks.
  show();
  menuAction()->setVisible(true);
  setTitle(MenuTitle);
  QMessageBox box(QMessageBox::Question, "Axonel",
                  QString("Axonel %1 is available. Do you want to open the Orvek webpage to download the new version?")
                    .arg(published),
                  QMessageBox::Open | QMessageBox::No | QMessageBox::Cancel, Orvek::Common::MainWindow());
  box.setInformativeText(QString("You have version %1.").arg(BuiltInVersion));
  box.setDefaultButton(QMessageBox::Open);
  const int answer = box.exec();
  // Open opens the download address only if it is https, then ends the check. No ends it as well.
  // Cancel leaves the menu shown and the reply kept.
  if (answer == QMessageBox::Open)
  {
    const QUrl download(m_DownloadAddress);
    if (IsHttps(download))
      QDesktopServices::openUrl(download);
    HideAndFree();
  }
  else if (answer == QMessageBox::No)
  {
    HideAndFree();
  }
}

// The method is static and takes the library number as a parameter, so the no-library branch can
// run even where a TLS library is present.
void UpdaterMenu::ReportEmptyReply(long sslLibraryVersionNumber)
{
  // Any nonzero number means a TLS library is loaded, so only being offline is named.
  if (sslLibraryVersionNumber != 0)
  {
    std::cout << "Skipping version check because you are currently offline.\n";
    return;
  }
  std::cout << "Skipping version check because OpenSSL is not installed or you are currently offline.\n";
  // The five values go out as a single info entry with embedded newlines.
  MITK_INFO << "Support SSL:  " << (QSslSocket::supportsSsl() ? "true" : "false")
            << "\nLib Version Number: " << QSslSocket::sslLibraryVersionNumber()
            << "\nLib Version String: " << QSslSocket::sslLibraryVersionString().toStdString()
            << "\nLib Build Version Number: " << QSslSocket::sslLibraryBuildVersionNumber()
            << "\nLib Build Version String: " << QSslSocket::sslLibraryBuildVersionString().toStdString();
}

void UpdaterMenu::replyError(QNetworkReply::NetworkError)
{
  HideAndFree();
}
