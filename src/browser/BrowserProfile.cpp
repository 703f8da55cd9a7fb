#include "browser/BrowserProfile.h"

#include "platform/files/PrivateFiles.h"
#include "browser/DocumentSchemeHandler.h"

#include <QCoreApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QWebEngineProfile>

#include <cstdlib>
#include <unistd.h>

namespace trawlix {

void BrowserProfile::PrepareEngine() {
  // Web pages render through OpenGL contexts shared with the windows.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  // The engine's renderer sandbox refuses to start for the superuser (containers, CI machines);
  // there the pages run without it, as they would in any browser started that way.
  if (::geteuid() == 0) ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
  // Documents of the local search service have an address of the program's own, which the
  // engine must know before it starts.
  DocumentSchemeHandler::RegisterScheme();
}

void BrowserProfile::ChooseRenderer() {
  if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND") || qEnvironmentVariableIsSet("QSG_RHI_BACKEND"))
    return;
  QOffscreenSurface surface;
  surface.create();
  QOpenGLContext context;
  // Without OpenGL at all Qt chooses a fallback by itself.
  if (!context.create() || !context.makeCurrent(&surface)) return;
  const auto *renderer = reinterpret_cast<const char *>(context.functions()->glGetString(GL_RENDERER));
  const bool software = renderer != nullptr && IsSoftwareRenderer(renderer);
  context.doneCurrent();
  if (software) QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

bool BrowserProfile::IsSoftwareRenderer(const std::string &renderer) {
  const QString name = QString::fromStdString(renderer);
  for (const char *software : {"llvmpipe", "softpipe", "swrast", "SwiftShader", "Software Rasterizer"})
    if (name.contains(QLatin1String(software), Qt::CaseInsensitive)) return true;
  return false;
}

std::string BrowserProfile::DefaultFolder() {
  const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  return QString(data + QStringLiteral("/trawlix/browser")).toStdString();
}

QWebEngineProfile *BrowserProfile::Make(const std::string &folder, QObject *parent) {
  const QString path = QString::fromStdString(folder);
  // Cookies, cache and site storage are the user's alone; a folder that cannot be made leaves the
  // engine to keep what it can in memory.
  std::string reason;
  MakePrivateFolder(folder, reason);
  // A named profile is what keeps its data on disk; the name only has to be stable.
  auto *profile = new QWebEngineProfile(QStringLiteral("trawlix"), parent);
  profile->setPersistentStoragePath(path + QStringLiteral("/storage"));
  profile->setCachePath(path + QStringLiteral("/cache"));
  profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
  DocumentSchemeHandler::InstallOn(profile);
  return profile;
}

QWebEngineProfile *BrowserProfile::Shared() {
  static QWebEngineProfile *shared = nullptr;
  if (!shared) shared = Make(DefaultFolder(), QCoreApplication::instance());
  return shared;
}

}  // namespace trawlix
