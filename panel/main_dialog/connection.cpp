#include "main_dialog/connection.hpp"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <string>

#include "korvane/zq4.hpp"
#include "main_dialog/connection_logic.hpp"

namespace {

std::atomic<int> g_abandonedWorkers{0};

}  // namespace

struct CConnection::Attempt {
    // Reached only on the user-interface thread, and only while it is not null.
    QPointer<CConnection> owner;
    std::atomic<bool> abandoned{false};
    bool connecting = false;

    // Runs `action` on the owner while it is there and has not abandoned this attempt, on the
    // user-interface thread, and waits for it. False when it did not run.
    bool Report(const std::function<void(CConnection&)>& action) {
        bool ran = false;
        const auto run = [this, &action, &ran] {
            if (owner != nullptr && !abandoned.load()) {
                action(*owner);
                ran = true;
            }
        };
        QCoreApplication* app = QCoreApplication::instance();
        if (QThread::currentThread() == app->thread()) {
            run();
        } else {
            QMetaObject::invokeMethod(app, run, Qt::BlockingQueuedConnection);
        }
        return ran;
    }
};

CConnection::CConnection(QObject* parent) : QObject(parent) {}

CConnection::~CConnection() {
    Close();
    JoinThread();
}

int CConnection::AbandonedWorkers() {
    return g_abandonedWorkers.load();
}

bool CConnection::Toggle(const QString& portText) {
    if (m_closing.load() || m_connectBusy.exchange(true)) {
        return false;
    }
    // The previous worker has made its last report; joining is immediate.
    JoinThread();
    m_attempt = std::make_shared<Attempt>();
    m_attempt->owner = this;
    m_attempt->connecting = !m_connected.load();
    emit busyChanged(true);
    m_connectThread = std::thread([attempt = m_attempt, portText] {
        ConnectionWorker(attempt, attempt->connecting, portText);
    });
    return true;
}

void CConnection::Close() {
    m_closing.store(true);
    // A connection attempt may wait for silent ports for seconds: it is left to end by itself.
    // (Disconnecting is quick, and is waited for.)
    if (m_connectBusy.load() && m_attempt != nullptr && m_attempt->connecting &&
        m_connectThread.joinable()) {
        g_abandonedWorkers.fetch_add(1);
        m_attempt->abandoned.store(true);
        m_connectThread.detach();
        m_connectBusy.store(false);
    }
}

void CConnection::JoinThread() {
    if (m_connectThread.joinable()) {
        m_connectThread.join();
    }
}

void CConnection::ConnectionWorker(const std::shared_ptr<Attempt>& attempt, bool connect,
                                   const QString& portText) {
    if (connect) {
        Connect(attempt, portText);
    } else {
        Disconnect(attempt);
    }
    // Done as far as the dialog can tell: a click on the enabled button starts a new worker.
    const bool reported = attempt->Report([](CConnection& self) {
        self.m_connectBusy.store(false);
        emit self.busyChanged(false);
    });
    if (!reported && attempt->abandoned.load()) {
        g_abandonedWorkers.fetch_sub(1);
    }
}

void CConnection::Connect(const std::shared_ptr<Attempt>& attempt, const QString& portText) {
    const QString port = tovrig::ChosenPort(portText);
    if (tovrig::IsMissingPort(port)) {
        attempt->Report(
            [](CConnection& self) { emit self.statusText(QStringLiteral("请输入串口名称"), true); });
        return;
    }
    attempt->Report([](CConnection& self) {
        emit self.statusText(QStringLiteral("正在连接，请稍候……"), false);
    });

    const std::string name = port == tovrig::kAutoSelect ? std::string() : port.toStdString();
    const korvane::zq4::result<std::string> opened = korvane::zq4::initialize(name, nullptr);
    if (!opened.error_info.empty()) {
        const QString message = tovrig::ConnectFailureMessage(port, name, opened.error_info);
        attempt->Report([&message](CConnection& self) { emit self.statusText(message, true); });
        return;
    }
    const bool taken = attempt->Report([](CConnection& self) {
        self.m_connected.store(true);
        emit self.connected();
    });
    if (!taken) {
        // Abandoned: nobody drives this chassis; let go of it.
        (void)korvane::zq4::shutdown();
    }
}

void CConnection::Disconnect(const std::shared_ptr<Attempt>& attempt) {
    attempt->Report([](CConnection& self) { emit self.disconnecting(); });
    (void)korvane::zq4::shutdown();
    attempt->Report([](CConnection& self) {
        self.m_connected.store(false);
        emit self.disconnected();
    });
}
