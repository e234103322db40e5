/*
 * Loads style sheets into the application and registers a single style manager as a plugin
 * service. Workbench::Run brackets its lifetime with Register and Unregister.
 */
#include "berryQtStyleManager.h"

#include <ctkPluginContext.h>
#include <ctkPluginFramework.h>

#include <QApplication>
#include <QFile>
#include <QtDebug>

namespace berry
{
  const QString QtStyleManager::LIGHT_STYLE = ":/org.blueberry.ui.qt/lightstyle.qss";

  namespace
  {
    QtStyleManager* g_Manager = nullptr;
    ctkServiceRegistration g_Registration;
  }

  bool QtStyleManager::SetStyle(const QString& fileName)
  {
    QFile file(fileName);
    // On failure the previous style and sheet stay as they were.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
    {
      qWarning().noquote() << "Cannot read the style sheet" << fileName << ":" << file.errorString();
      return false;
    }
    m_Stylesheet = QString::fromUtf8(file.readAll());
    m_Style = fileName;
    // Without a QApplication the sheet is only stored, and GetStylesheet still returns it.
    if (qApp)
      qApp->setStyleSheet(m_Stylesheet);
    return true;
  }

  void QtStyleManager::SetDefaultStyle()
  {
    SetStyle(LIGHT_STYLE);
  }

  void QtStyleManager::Register()
  {
    // Repeated calls keep the first manager and its registration.
    if (g_Manager)
      return;
    g_Manager = new QtStyleManager;
    ctkPluginContext standalone(nullptr);
    ctkPluginFramework* framework = ctkPluginFramework::instance();
    ctkPluginContext* context = framework ? framework->getPluginContext() : &standalone;
    g_Registration = context->registerService<IQtStyleManager>(g_Manager);
  }

  void QtStyleManager::Unregister()
  {
    g_Registration.unregister();
    delete g_Manager;
    g_Manager = nullptr;
  }
}
