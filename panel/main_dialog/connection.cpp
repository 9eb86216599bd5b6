#include "main_dialog/connection.hpp"

#include <QThread>
#include <string>

#include "korvane/zq4.hpp"
#include "main_dialog/connection_logic.hpp"

CConnection::CConnection(QObject* parent) : QObject(parent) {}

CConnection::~CConnection() {
    JoinThread();
}

void CConnection::RunOnUi(const std::function<void()>& action) {
    if (QThread::currentThread() == thread()) {
        action();
        return;
    }
    QMetaObject::invokeMethod(this, action, Qt::BlockingQueuedConnection);
}

bool CConnection::Toggle(const QString& portText) {
    if (m_closing.load() || m_connectBusy.exchange(true)) {
        return false;
    }
    // The previous worker has made its last report; joining is immediate.
    JoinThread();
    const bool connect = !m_connected.load();
    emit busyChanged(true);
    m_connectThread =
        std::thread([this, connect, portText] { ConnectionWorker(connect, portText); });
    return true;
}

void CConnection::JoinThread() {
    if (m_connectThread.joinable()) {
        m_connectThread.join();
    }
}

void CConnection::ConnectionWorker(bool connect, const QString& portText) {
    if (connect) {
        Connect(portText);
    } else {
        Disconnect();
    }
    // Done as far as the dialog can tell: a click on the enabled button starts a new worker.
    RunOnUi([this] {
        m_connectBusy.store(false);
        emit busyChanged(false);
    });
}

void CConnection::Connect(const QString& portText) {
    const QString port = tovrig::ChosenPort(portText);
    if (tovrig::IsMissingPort(port)) {
        RunOnUi([this] { emit statusText(QStringLiteral("请输入串口名称"), true); });
        return;
    }
    RunOnUi([this] { emit statusText(QStringLiteral("正在连接，请稍候……"), false); });

    const std::string name = port == tovrig::kAutoSelect ? std::string() : port.toStdString();
    const korvane::zq4::result<std::string> opened = korvane::zq4::initialize(name, nullptr);
    if (!opened.error_info.empty()) {
        const QString message = tovrig::ConnectFailureMessage(port, name, opened.error_info);
        RunOnUi([this, &message] { emit statusText(message, true); });
        return;
    }
    RunOnUi([this] {
        m_connected.store(true);
        emit connected();
    });
}

void CConnection::Disconnect() {
    RunOnUi([this] { emit disconnecting(); });
    (void)korvane::zq4::shutdown();
    RunOnUi([this] {
        m_connected.store(false);
        emit disconnected();
    });
}
