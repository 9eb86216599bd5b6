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
    // A try on a lost chassis's port: nothing is said while it fails.
    bool quiet = false;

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

CConnection::CConnection(QObject* parent) : QObject(parent) {
    m_retryTimer.setInterval(1000);
    connect(&m_retryTimer, &QTimer::timeout, this, [this] { OnRetryTimer(); });
}

CConnection::~CConnection() {
    Close();
    JoinThread();
}

int CConnection::AbandonedWorkers() {
    return g_abandonedWorkers.load();
}

bool CConnection::Toggle(const QString& portText) {
    if (m_lost) {
        m_retryTimer.stop();
        if (m_connectBusy.load() && m_attempt != nullptr && m_attempt->quiet && !m_closing.load()) {
            // A quiet try is under way: the operator's connect follows as soon as it ends.
            m_pendingConnect = portText;
            emit busyChanged(true);
            return true;
        }
        return StartWorker(Work::connect, portText);
    }
    return StartWorker(m_connected.load() ? Work::disconnect : Work::connect, portText);
}

void CConnection::SetLost() {
    if (!m_connected.load() || m_lost) {
        return;
    }
    m_connected.store(false);
    m_lost = true;
    emit lost();
    m_retryTimer.start();
}

void CConnection::OnRetryTimer() {
    if (!m_lost) {
        m_retryTimer.stop();
        return;
    }
    // A try still under way (a silent port takes a second) is let finish.
    (void)StartWorker(Work::reconnect, m_portName);
}

bool CConnection::StartWorker(Work work, const QString& portText) {
    if (m_closing.load() || m_connectBusy.exchange(true)) {
        return false;
    }
    // The previous worker has made its last report; joining is immediate.
    JoinThread();
    m_attempt = std::make_shared<Attempt>();
    m_attempt->owner = this;
    m_attempt->connecting = work != Work::disconnect;
    m_attempt->quiet = work == Work::reconnect;
    if (!m_attempt->quiet) {
        emit busyChanged(true);
    }
    m_connectThread = std::thread(
        [attempt = m_attempt, work, portText] { ConnectionWorker(attempt, work, portText); });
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

void CConnection::ConnectionWorker(const std::shared_ptr<Attempt>& attempt, Work work,
                                   const QString& portText) {
    if (work == Work::disconnect) {
        Disconnect(attempt);
    } else {
        Connect(attempt, portText, work == Work::reconnect);
    }
    // Done as far as the dialog can tell: a click on the enabled button starts a new worker.
    const bool reported = attempt->Report([quiet = attempt->quiet](CConnection& self) {
        self.m_connectBusy.store(false);
        if (self.m_pendingConnect) {
            // The operator pressed 连接 during a quiet try: connect now, unless it found the
            // chassis.
            // (Started once this worker has ended.)
            const QString port = *self.m_pendingConnect;
            self.m_pendingConnect.reset();
            QMetaObject::invokeMethod(
                &self,
                [&self, port] {
                    if (!self.m_lost || !self.StartWorker(Work::connect, port)) {
                        emit self.busyChanged(false);
                    }
                },
                Qt::QueuedConnection);
            return;
        }
        if (!quiet) {
            emit self.busyChanged(false);
        }
    });
    if (!reported && attempt->abandoned.load()) {
        g_abandonedWorkers.fetch_sub(1);
    }
}

void CConnection::Connect(const std::shared_ptr<Attempt>& attempt, const QString& portText,
                          bool quiet) {
    const QString port = tovrig::ChosenPort(portText);
    if (tovrig::IsMissingPort(port)) {
        attempt->Report([](CConnection& self) {
            emit self.statusText(QStringLiteral("请输入串口名称"), true);
        });
        return;
    }
    if (!quiet) {
        attempt->Report([](CConnection& self) {
            emit self.statusText(QStringLiteral("正在连接，请稍候……"), false);
        });
    }

    // A lost chassis is still held: let go of it first (nothing to let go of otherwise).
    (void)korvane::zq4::shutdown();
    const std::string name = port == tovrig::kAutoSelect ? std::string() : port.toStdString();
    const korvane::zq4::result<std::string> opened = korvane::zq4::initialize(name, nullptr);
    if (!opened.error_info.empty()) {
        if (!quiet) {
            const QString message = tovrig::ConnectFailureMessage(port, opened.code);
            attempt->Report([&message](CConnection& self) {
                self.m_lost = false;
                self.m_retryTimer.stop();
                emit self.statusText(message, true);
            });
        }
        return;
    }
    const QString current = QString::fromStdString(opened.value);
    const bool taken = attempt->Report([&current](CConnection& self) {
        self.m_lost = false;
        self.m_retryTimer.stop();
        self.m_portName = current;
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
