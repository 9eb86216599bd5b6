#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QLocalServer;

// One panel per user: a lock file in the user's runtime directory marks the running panel, and
// a local socket there lets a later start ask it to show itself.
class CSingleInstance : public QObject {
    Q_OBJECT

  public:
    explicit CSingleInstance(QObject* parent = nullptr);
    ~CSingleInstance() override;

    // Takes the per-user lock. False when another panel of this user holds it; true otherwise,
    // also when the lock can't be made at all (the run then goes unprotected).
    bool TryBecomeFirst();
    // Later start: asks the running panel to show, restore and activate itself. False when it
    // could not be reached (for instance while it is still starting).
    bool NotifyRunning(int timeoutMs = 2000);
    // Running panel: answers later starts by calling `activate`.
    bool Listen(std::function<void()> activate);

    static QString RuntimeDirectory();
    static QString LockPath();
    static QString ServerPath();

  private:
    void OnNewConnection();

    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
    std::function<void()> m_activate;
};
