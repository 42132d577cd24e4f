#include "App/SingleInstance.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace SingleInstance {

namespace {

constexpr char reopenMessage[] = "reopen\n";
constexpr char takenMessage[] = "ok\n";

// Whether something still accepts connections at `path`: a socket left by a run that ended is refused.
bool someoneListens(const QString& path) {
    const QByteArray bytes = path.toLocal8Bit();
    sockaddr_un address{};
    if (bytes.size() >= qsizetype(sizeof(address.sun_path))) return true; // unsure: leave it alone
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, bytes.constData(), size_t(bytes.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return true;
    const bool refused = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 &&
                         (errno == ECONNREFUSED || errno == ENOENT);
    ::close(fd);
    return !refused;
}

} // namespace

bool isPrivateFolder(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

QString socketPath(const char* runtime, const std::string& shared) {
    if (runtime && isPrivateFolder(runtime))
        return QString::fromLocal8Bit(runtime) + QStringLiteral("/quon.socket");
    const std::string folder = shared + "/quon-" + std::to_string(::getuid());
    ::mkdir(folder.c_str(), 0700); // an existing one is judged as it stands
    if (!isPrivateFolder(folder)) return {};
    return QString::fromStdString(folder) + QStringLiteral("/quon.socket");
}

bool peerIsThisUser(qintptr descriptor) {
    ucred peer{};
    socklen_t size = sizeof(peer);
    return descriptor >= 0 && ::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
           peer.uid == ::getuid();
}

bool reach(const QString& name) {
    if (name.isEmpty()) return false;
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(idleMilliseconds)) return false;
    // A listener of another user is not ours to obey.
    if (!peerIsThisUser(socket.socketDescriptor())) return false;
    socket.write(reopenMessage);
    if (!socket.waitForBytesWritten(idleMilliseconds)) return false;
    // Taken only once it says so: a listener that is too busy to answer has not reopened anything.
    QByteArray answer;
    while (!answer.contains('\n') && socket.waitForReadyRead(idleMilliseconds))
        answer += socket.read(16);
    return answer == takenMessage;
}

Server::Server(const QString& name, QObject* parent) : QObject(parent), server_(new QLocalServer(this)) {
    // No socket options: with them the toolkit binds elsewhere and renames the socket into place, over a
    // live one. The private folder is what keeps others out.
    if (!server_->listen(name) && server_->serverError() == QAbstractSocket::AddressInUseError &&
        !someoneListens(name)) {
        // Left behind by a run that ended without cleaning up.
        QLocalServer::removeServer(name);
        server_->listen(name);
    }
    connect(server_, &QLocalServer::newConnection, this, &Server::accept);
}

bool Server::isListening() const {
    return server_->isListening();
}

void Server::accept() {
    while (QLocalSocket* peer = server_->nextPendingConnection()) {
        if (peers_ >= maxPeers || !peerIsThisUser(peer->socketDescriptor())) {
            peer->abort();
            peer->deleteLater();
            continue;
        }
        ++peers_;
        connect(peer, &QObject::destroyed, this, [this] { --peers_; });
        connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        QTimer::singleShot(idleMilliseconds, peer, [peer] {
            peer->abort();
            peer->deleteLater();
        });
        connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
            if (peer->read(16) != reopenMessage) {
                peer->abort();
                return;
            }
            emit reopenRequested();
            peer->write(takenMessage);
            peer->disconnectFromServer();
        });
    }
}

} // namespace SingleInstance
