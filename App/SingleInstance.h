#pragma once
// One running copy per user: the first launch listens on a local socket in a folder only this user can
// reach; a later launch that finds it asks it to reopen its main window and ends.
#include <QObject>
#include <QString>

#include <string>

class QLocalServer;
class QLocalSocket;

namespace SingleInstance {

// A peer that has sent nothing by then is closed.
inline constexpr int idleMilliseconds = 1000;
// Connections served at once; further ones are closed at once, so a flood cannot take every descriptor.
inline constexpr int maxPeers = 16;

// Whether `path` is a folder (not a link) owned by this user that no one else may enter or write.
[[nodiscard]] bool isPrivateFolder(const std::string& path);
// The socket's location: in the user's runtime folder (`runtime`, the XDG_RUNTIME_DIR of the session) when
// that is private, else in the folder "quon-UID" of `shared`, made 0700 by us; empty when neither can be
// had (the folder there belongs to someone else): then there is no single-instance socket at all.
[[nodiscard]] QString socketPath(const char* runtime, const std::string& shared = "/tmp");
// Whether the process at the other end of a connected local socket runs as this user (SO_PEERCRED).
[[nodiscard]] bool peerIsThisUser(qintptr descriptor);

// A later launch: whether the copy listening at `name`, run by this user, took the reopen request.
[[nodiscard]] bool reach(const QString& name);

// The first launch's listener. It never removes a socket that someone still listens on.
class Server : public QObject {
    Q_OBJECT
  public:
    explicit Server(const QString& name, QObject* parent = nullptr);
    [[nodiscard]] bool isListening() const;

  signals:
    void reopenRequested();

  private:
    void accept();
    QLocalServer* server_;
    int peers_ = 0;
};

} // namespace SingleInstance
