#pragma once

#include <QMenu>
#include <QNetworkReply>
#include <QString>

// A hidden menu that shows "Update available!" when the published version is newer than the
// built-in one. Ships without a version address, so no request is made.
class UpdaterMenu : public QMenu
{
  Q_OBJECT

public:
  explicit UpdaterMenu(QWidget* parent);
  // Addresses other than https are ignored (no request).
  UpdaterMenu(QWidget* parent, const QString& versionAddress, const QString& downloadAddress);

  // True when remote names a later valid year.month.day than current; texts with fewer than
  // three parts or ending in ".99" are never newer.
  bool NewerVersion(const QString& current, const QString& remote) const;

  void HideAndFree();

  // Tells on standard output why the version reply was empty. When the SSL library's run-time
  // version number is 0 (none loaded), OpenSSL may be missing: the SSL library's state and
  // versions are logged as well.
  static void ReportEmptyReply(long sslLibraryVersionNumber);

  QNetworkReply* GetReply() const { return m_Reply; }

public slots:
  void replyFinished(QNetworkReply* reply);
  void replyError(QNetworkReply::NetworkError error);

private:
  QNetworkReply* m_Reply = nullptr;
  QString m_DownloadAddress;
};
