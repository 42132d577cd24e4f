#include "Platform/QtReveal.h"

#include "Core/Format.h"
#include "Platform/Workspace.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QStringList>
#include <QUrl>

namespace QtReveal {

void reveal(const std::string& location) {
    const QString path = QString::fromStdString(location);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
        call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
        const QDBusMessage reply = bus.call(call, QDBus::Block, 3000);
        if (reply.type() == QDBusMessage::ReplyMessage) return;
    }
    (void)Workspace::open(Path::parent(location));
}

QIcon fileIcon(const std::string& location) {
    static QFileIconProvider provider;
    return provider.icon(QFileInfo(QString::fromStdString(location)));
}

} // namespace QtReveal
