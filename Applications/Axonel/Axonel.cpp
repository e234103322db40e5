/*
 * Starts the program by setting up an MITK base application with its names, a library to preload,
 * the application to launch and the file modules to load, then running it.
 */
#include <mitkBaseApplication.h>
#include <mitkRuntimeModuleLoader.h>

#include <QStringList>
#include <QVariant>

int main(int argc, char** argv)
{
  mitk::BaseApplication app(argc, argv);
  app.setApplicationName("Axonel");
  app.setOrganizationName("Dravo");
  app.setPreloadLibraries(QStringList() << "liborg_mitk_gui_qt_ext");
  app.setProperty(mitk::BaseApplication::PROP_APPLICATION, QVariant(QString("org.orvek.axonel.app")));
  // File services reached only through the framework's registry.
  mitk::RuntimeModuleLoader::SetModuleNames({"TractIO", "OrvekIO"});
  // Whatever run() returns becomes the process's exit status.
  return app.run();
}
