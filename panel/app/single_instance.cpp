#include "app/single_instance.hpp"

#include <unistd.h>

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>

#include "app/private_directory.hpp"

namespace {

constexpr char kActivate[] = "activate\n";

}  // namespace

CSingleInstance::CSingleInstance(QObject* parent) : QObject(parent) {}

CSingleInstance::~CSingleInstance() {
    if (m_server != nullptr) {
        m_server->close();
    }
}

QString CSingleInstance::LockPath() const {
    return m_directory.isEmpty() ? QString() : m_directory + QStringLiteral("/tovrig.lock");
}

QString CSingleInstance::ServerPath() const {
    return m_directory.isEmpty() ? QString() : m_directory + QStringLiteral("/tovrig.socket");
}

bool CSingleInstance::TryBecomeFirst() {
    const CPrivateDirectory place = CPrivateDirectory::Find();
    m_directory = place.path;
    m_problem = place.reason;
    if (m_directory.isEmpty()) {
        return true;
    }
    const unsigned uid = ::getuid();
    // Only the user and the superuser can put files here; one the user does not own is no
    // panel of this user's.
    if (!CheckOwnFile(LockPath(), uid).isEmpty() && !QFile::remove(LockPath())) {
        m_problem = CheckOwnFile(LockPath(), uid);
        m_directory.clear();
        return true;
    }
    m_lock = std::make_unique<QLockFile>(LockPath());
    // Only a lock whose process has ended counts as stale, never one that is merely old.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0)) {
        return true;
    }
    if (m_lock->error() == QLockFile::LockFailedError) {
        return false;
    }
    m_problem = QStringLiteral("%1 can't be locked").arg(LockPath());
    m_directory.clear();
    return true;
}

bool CSingleInstance::NotifyRunning(int timeoutMs) {
    if (m_directory.isEmpty() || !CheckOwnFile(ServerPath(), ::getuid()).isEmpty()) {
        return false;
    }
    QLocalSocket socket;
    socket.connectToServer(ServerPath());
    if (!socket.waitForConnected(timeoutMs)) {
        return false;
    }
    socket.write(kActivate);
    const bool written = socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) {
        socket.waitForDisconnected(timeoutMs);
    }
    return written;
}

bool CSingleInstance::Listen(std::function<void()> activate) {
    if (m_directory.isEmpty()) {
        return false;
    }
    m_activate = std::move(activate);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // The lock is ours, so a socket left there belongs to a panel that has ended (or to no
    // panel of this user's at all).
    QLocalServer::removeServer(ServerPath());
    connect(m_server, &QLocalServer::newConnection, this, &CSingleInstance::OnNewConnection);
    return m_server->listen(ServerPath());
}

void CSingleInstance::OnNewConnection() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            const QByteArray request = socket->readAll();
            if (request.contains("activate") && m_activate) {
                m_activate();
            }
            socket->disconnectFromServer();
        });
    }
}
