#pragma once

// CExecution: runs one command (a straight, an arc or a turn on the spot) on a worker thread,
// with a second thread that reports its progress; pauses, resumes and stops it.
//
// Threads: every member function is called on the user-interface thread. The workers report
// through the signals, raised on that thread while the worker waits.

#include <QObject>
#include <atomic>
#include <functional>
#include <thread>

#include "main_dialog/command_logic.hpp"

class CExecution : public QObject {
    Q_OBJECT

  public:
    explicit CExecution(QObject* parent = nullptr);
    ~CExecution() override;

    CExecution(const CExecution&) = delete;
    CExecution& operator=(const CExecution&) = delete;

    // Starts the command; the progress is reported as positions between `progressMin` and
    // `progressMax`. False once closing.
    bool Start(const tovrig::MotionCall& call, int progressMin, int progressMax);
    void Pause();
    void Resume();
    // Ends the running command (also one about to start).
    void Stop();

    // A command runs: from its start until the controls are back.
    bool IsExecuting() const { return m_executing.load(); }
    // The worker still runs (set when it starts, cleared as its last step).
    bool IsBusy() const { return m_execBusy.load(); }
    bool IsStopRequested() const { return m_stopRequested.load(); }

    // Closing: stops a running command at once, and none starts any more.
    void Close();
    // Joins a worker that has finished.
    void JoinThread();

  signals:
    // The command runs.
    void started();
    // The progress bar's new position.
    void progress(int position);
    // The command has ended and its progress is cleared: the controls may come back.
    // `code` (a korvane::zq4::error) and `failure`, the SDK's text, say why the command failed
    // or was refused; none and empty when it ran to its end or was stopped.
    void finished(int code, const QString& failure);

  private:
    void ExecutionWorker(tovrig::MotionCall call, int progressMin, int progressMax);
    void ProgressWorker(int progressMin, int progressMax);
    void RunOnUi(const std::function<void()>& action);

    std::thread m_execThread;
    std::atomic<bool> m_execBusy{false};
    std::atomic<bool> m_executing{false};
    // Written by the SDK through std::atomic_ref<double> while a move runs.
    alignas(std::atomic_ref<double>::required_alignment) double m_progressValue = 0;
    std::atomic<bool> m_progressRunning{true};
    std::atomic<bool> m_stopRequested{false};
    std::atomic<bool> m_closing{false};
};
