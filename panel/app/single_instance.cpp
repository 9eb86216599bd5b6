#include "app/single_instance.hpp"

#include <unistd.h>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

namespace {

constexpr char kActivate[] = "activate\n";

}  // namespace

CSingleInstance::CSingleInstance(QObject* parent) : QObject(parent) {}

CSingleInstance::~CSingleInstance() {
    if (m_server != nullptr) {
        m_server->close();
    }
}

QString CSingleInstance::RuntimeDirectory() {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty()) {
        dir = QDir::tempPath() + QStringLiteral("/tovrig-%1").arg(::getuid());
        QDir().mkpath(dir);
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    return dir;
}

QString CSingleInstance::LockPath() {
    return RuntimeDirectory() + QStringLiteral("/tovrig.lock");
}

QString CSingleInstance::ServerPath() {
    return RuntimeDirectory() + QStringLiteral("/tovrig.socket");
}

bool CSingleInstance::TryBecomeFirst() {
    m_lock = std::make_unique<QLockFile>(LockPath());
    // Only a lock whose process has ended counts as stale, never one that is merely old.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0)) {
        return true;
    }
    return m_lock->error() != QLockFile::LockFailedError;
}

bool CSingleInstance::NotifyRunning(int timeoutMs) {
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
    m_activate = std::move(activate);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // The lock is ours, so a socket left there belongs to a panel that has ended.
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
