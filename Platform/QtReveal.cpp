#include "Platform/QtReveal.h"

#include "Core/Format.h"
#include "Platform/Workspace.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QStringList>
#include <QUrl>

namespace QtReveal {

void reveal(const std::string& location) {
    revealUsing(location, Workspace::defaultHandler);
}

void revealUsing(const std::string& location, const std::string& handler) {
    const QString path = QString::fromStdString(location);
    const std::string parent = Path::parent(location);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        (void)Workspace::open(parent, handler);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    // Never waited for: a file manager that is slow to start must not hold the window. The answer comes
    // back to the event loop; an error or no answer in time opens the enclosing folder instead.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 3000), QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [parent, handler](QDBusPendingCallWatcher* done) {
                         if (done->isError()) (void)Workspace::open(parent, handler);
                         done->deleteLater();
                     });
}

QIcon fileIcon(const std::string& location) {
    static QFileIconProvider provider;
    return provider.icon(QFileInfo(QString::fromStdString(location)));
}

} // namespace QtReveal
