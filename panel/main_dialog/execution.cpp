#include "main_dialog/execution.hpp"

#include <QThread>
#include <algorithm>
#include <chrono>
#include <cmath>

#include "korvane/zq4.hpp"

namespace {

korvane::zq4::result<void> Run(const tovrig::MotionCall& call, double* progress) {
    namespace zq4 = korvane::zq4;
    const double* a = call.args;
    switch (call.kind) {
        case tovrig::MotionKind::go_straight:
            return zq4::go_straight(a[0], a[1], progress);
        case tovrig::MotionKind::go_straight_timing:
            return zq4::go_straight_timing(a[0], a[1], progress);
        case tovrig::MotionKind::go_arc_va:
            return zq4::go_arc_va(a[0], a[1], a[2], progress);
        case tovrig::MotionKind::go_arc_vt:
            return zq4::go_arc_vt(a[0], a[1], a[2], progress);
        case tovrig::MotionKind::turn_around:
            return zq4::turn_around(a[0], a[1], progress);
        case tovrig::MotionKind::turn_around_timing:
            return zq4::turn_around_timing(a[0], a[1], progress);
        case tovrig::MotionKind::none:
        default:
            return {};
    }
}

}  // namespace

CExecution::CExecution(QObject* parent) : QObject(parent) {}

CExecution::~CExecution() {
    JoinThread();
}

void CExecution::RunOnUi(const std::function<void()>& action) {
    if (QThread::currentThread() == thread()) {
        action();
        return;
    }
    QMetaObject::invokeMethod(this, action, Qt::BlockingQueuedConnection);
}

bool CExecution::Start(const tovrig::MotionCall& call, int progressMin, int progressMax) {
    if (m_closing.load()) {
        return false;
    }
    // Started only once the previous worker has made its last report: what remains of it ends
    // without this thread's help.
    JoinThread();
    m_execBusy.store(true);
    // A stop from now on, even before the move has begun, ends this command.
    m_stopRequested.store(false);
    m_execThread = std::thread([this, call, progressMin, progressMax] {
        ExecutionWorker(call, progressMin, progressMax);
    });
    return true;
}

void CExecution::Pause() {
    korvane::zq4::pause();
}

void CExecution::Resume() {
    korvane::zq4::resume();
}

void CExecution::Stop() {
    m_stopRequested.store(true);
    korvane::zq4::pause();
    korvane::zq4::cancel_action();
}

void CExecution::Close() {
    m_closing.store(true);
    if (m_execBusy.load()) {
        Stop();
    }
}

void CExecution::JoinThread() {
    if (m_execThread.joinable()) {
        m_execThread.join();
    }
}

void CExecution::ExecutionWorker(tovrig::MotionCall call, int progressMin, int progressMax) {
    // Running: the pad refuses to drive.
    m_executing.store(true);
    RunOnUi([this] { emit started(); });
    // Progress. (The stop flag was cleared when the command was started, so that a stop
    // that comes before the move begins is not lost.)
    m_progressRunning.store(true);
    std::atomic_ref<double>(m_progressValue).store(0);
    std::thread progressThread(
        [this, progressMin, progressMax] { ProgressWorker(progressMin, progressMax); });

    // The one blocking move.
    QString failure;
    int failureCode = 0;
    if (call.kind != tovrig::MotionKind::none) {
        korvane::zq4::resume();
        // Checked after resuming: a stop that comes later pauses the move before it can start,
        // and one that came earlier means the move is not made at all.
        if (!m_stopRequested.load() && !m_closing.load()) {
            const korvane::zq4::result<void> done = Run(call, &m_progressValue);
            if (!m_stopRequested.load() && !m_closing.load()) {
                failure = QString::fromStdString(done.error_info);
                failureCode = static_cast<int>(done.code);
            }
        }
    }

    // The bar's last update comes before the controls are restored.
    m_progressRunning.store(false);
    progressThread.join();

    // Idle again.
    RunOnUi([this, &failure, failureCode] {
        m_executing.store(false);
        emit finished(failureCode, failure);
    });
    m_execBusy.store(false);
}

void CExecution::ProgressWorker(int lo, int hi) {
    while (m_progressRunning.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const double done = std::atomic_ref<double>(m_progressValue).load();
        // The bar shows positions within its range (a finished move may report a little over 1).
        const double position = std::clamp((hi - lo) * done + lo, double(lo), double(hi));
        const int value = std::isnan(position) ? lo : static_cast<int>(position);
        RunOnUi([this, value] { emit progress(value); });
    }
    if (!m_stopRequested.load() && !m_closing.load()) {
        korvane::zq4::delay(0.3);
    }
    m_stopRequested.store(false);
    RunOnUi([this, lo] { emit progress(lo); });
}
