#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QLocalServer;

// One panel per user: a lock file in a private directory of the user (the runtime directory,
// else one of the user's own under the temporary directory) marks the running panel, and a local
// socket there lets a later start ask it to show itself. Files there that are not the user's own
// never count as a running panel.
class CSingleInstance : public QObject {
    Q_OBJECT

  public:
    explicit CSingleInstance(QObject* parent = nullptr);
    ~CSingleInstance() override;

    // Takes the per-user lock. False when another panel of this user holds it; true otherwise,
    // also when the lock can't be had at all: the run then goes unprotected and Problem() says
    // why.
    bool TryBecomeFirst();
    // Later start: asks the running panel to show, restore and activate itself. False when it
    // could not be reached (for instance while it is still starting).
    bool NotifyRunning(int timeoutMs = 2000);
    // Running panel: answers later starts by calling `activate`. False when unprotected.
    bool Listen(std::function<void()> activate);

    // Why this run has no single-instance protection, or why a place was passed over; empty
    // when all is well.
    QString Problem() const { return m_problem; }
    bool IsProtected() const { return !m_directory.isEmpty(); }

    // The private directory in use (empty when there is none) and the files in it.
    QString Directory() const { return m_directory; }
    QString LockPath() const;
    QString ServerPath() const;

  private:
    void OnNewConnection();

    QString m_directory;
    QString m_problem;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
    std::function<void()> m_activate;
};
