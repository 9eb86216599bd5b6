#pragma once

// CConnection: connecting the panel to a chassis and disconnecting it, on a worker thread, so
// the user-interface thread never waits for a port.
//
// Threads: every member function is called on the user-interface thread. The worker reports
// through the signals, raised on that thread while the worker waits, so a report's effects on
// the dialog are in place before the worker goes on.

#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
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

    // Closing: no worker starts any more.
    void Close() { m_closing.store(true); }
    // Joins a worker that has made its last report.
    void JoinThread();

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
    void ConnectionWorker(bool connect, const QString& portText);
    void Connect(const QString& portText);
    void Disconnect();
    // Runs `action` on the user-interface thread and waits for it.
    void RunOnUi(const std::function<void()>& action);

    std::thread m_connectThread;
    std::atomic<bool> m_connected{false};
    std::atomic<bool> m_connectBusy{false};
    std::atomic<bool> m_closing{false};
};
