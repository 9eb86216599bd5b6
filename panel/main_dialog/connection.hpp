#pragma once

// CConnection: connecting the panel to a chassis and disconnecting it, on a worker thread, so
// the user-interface thread never waits for a port. A chassis that is lost (its port gone or
// silent) is connected again, on the same port, as soon as it answers: tried every second.
//
// Threads: every member function is called on the user-interface thread. The worker reports
// through the signals, raised on that thread while the worker waits, so a report's effects on
// the dialog are in place before the worker goes on. Closing abandons a connection attempt: its
// worker runs on by itself, is never waited for, reports nothing more, and lets go of a chassis
// it still finds.

#include <QObject>
#include <QString>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

class CConnection : public QObject {
    Q_OBJECT

  public:
    explicit CConnection(QObject* parent = nullptr);
    ~CConnection() override;

    CConnection(const CConnection&) = delete;
    CConnection& operator=(const CConnection&) = delete;

    // Starts the worker: connects to the port the box names (`portText` as the box shows it)
    // or, when connected, disconnects. While the chassis is lost, connects at once (and gives
    // up the tries on the lost port). False while a worker still runs or once closing.
    bool Toggle(const QString& portText);

    // The chassis stopped answering: commands stop, and the port is tried again every second
    // until it answers (then `connected` comes again).
    void SetLost();

    // Connected and not lost: commands may run.
    bool IsConnected() const { return m_connected.load(); }
    bool IsLost() const { return m_lost; }
    // The worker still runs (set when it starts, cleared with its last report).
    bool IsBusy() const { return m_connectBusy.load(); }

    // Closing: no worker starts any more, and a connection attempt under way is abandoned.
    void Close();
    // Joins a worker that has made its last report.
    void JoinThread();

    // Workers of abandoned attempts that still run, in the whole program. While there are any,
    // the program must end without running the destructors of static objects.
    static int AbandonedWorkers();

  signals:
    // The worker started (true) or made its last report (false).
    void busyChanged(bool busy);
    // A status line for the operator.
    void statusText(const QString& text, bool error);
    // Connected: commands may run.
    void connected();
    // The chassis was lost: commands must stop; the port is tried again.
    void lost();
    // About to disconnect: what runs on the chassis must stop.
    void disconnecting();
    // Disconnected.
    void disconnected();

  private:
    // What a worker shares with the object that started it, which may go before it ends.
    struct Attempt;

    enum class Work { connect, reconnect, disconnect };

    bool StartWorker(Work work, const QString& portText);
    void OnRetryTimer();
    static void ConnectionWorker(const std::shared_ptr<Attempt>& attempt, Work work,
                                 const QString& portText);
    static void Connect(const std::shared_ptr<Attempt>& attempt, const QString& portText,
                        bool quiet);
    static void Disconnect(const std::shared_ptr<Attempt>& attempt);

    std::shared_ptr<Attempt> m_attempt;
    std::thread m_connectThread;
    std::atomic<bool> m_connected{false};
    std::atomic<bool> m_connectBusy{false};
    std::atomic<bool> m_closing{false};
    // The chassis was lost; the port it was on, tried again by m_retryTimer.
    bool m_lost = false;
    QString m_portName;
    QTimer m_retryTimer;
    // The port the operator asked for while a quiet try was under way.
    std::optional<QString> m_pendingConnect;
};
