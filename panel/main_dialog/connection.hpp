#pragma once

// CConnection: connecting the panel to a chassis and disconnecting it, on a worker thread, so
// the user-interface thread never waits for a port.
//
// Threads: every member function is called on the user-interface thread. The worker reports
// through the signals, raised on that thread while the worker waits, so a report's effects on
// the dialog are in place before the worker goes on. Closing abandons a connection attempt: its
// worker runs on by itself, is never waited for, reports nothing more, and lets go of a chassis
// it still finds.

#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class CConnection : public QObject {
    Q_OBJECT

  public:
    explicit CConnection(QObject* parent = nullptr);
    ~CConnection() override;

    CConnection(const CConnection&) = delete;
    CConnection& operator=(const CConnection&) = delete;

    // Starts the worker: connects to the port the box names (`portText` as the box shows it)
    // or, when connected, disconnects. False while a worker still runs or once closing.
    bool Toggle(const QString& portText);

    bool IsConnected() const { return m_connected.load(); }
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
    // About to disconnect: what runs on the chassis must stop.
    void disconnecting();
    // Disconnected.
    void disconnected();

  private:
    // What a worker shares with the object that started it, which may go before it ends.
    struct Attempt;

    static void ConnectionWorker(const std::shared_ptr<Attempt>& attempt, bool connect,
                                 const QString& portText);
    static void Connect(const std::shared_ptr<Attempt>& attempt, const QString& portText);
    static void Disconnect(const std::shared_ptr<Attempt>& attempt);

    std::shared_ptr<Attempt> m_attempt;
    std::thread m_connectThread;
    std::atomic<bool> m_connected{false};
    std::atomic<bool> m_connectBusy{false};
    std::atomic<bool> m_closing{false};
};
