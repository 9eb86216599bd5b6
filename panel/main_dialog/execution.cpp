// Command execution: the execution and progress workers, pause, resume and stop, and the keys
// Space, Escape and Enter.

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <algorithm>
#include <chrono>
#include <cmath>

#include "korvane/zq4.hpp"
#include "main_dialog/command_logic.hpp"
#include "main_dialog/tovrig_dlg.hpp"

namespace {

const QString kExecuteCaption = QStringLiteral("执行");
const QString kPauseCaption = QStringLiteral("暂停");
const QString kResumeCaption = QStringLiteral("恢复");
const QString kJoystickHint =
    QStringLiteral("鼠标左键按住中心白色摇杆拖动控制车移动(前方始终为车头方向)");
const QString kRefusalHint =
    QStringLiteral("指令执行状态无法实时控制，请等待指令执行结束或者终止正在执行的指令");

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

void CTovrigDlg::OnExecuteClicked() {
    const QString caption = m_btnExecute->text();
    if (caption == kExecuteCaption) {
        if (m_closing.load()) {
            return;
        }
        // The caption reads "执行" again only once the previous worker has made its last
        // request to this thread: what remains of it ends without this thread's help.
        if (m_execThread.joinable()) {
            m_execThread.join();
        }
        m_execBusy.store(true);
        // Keys held for live driving and the gamepad stop driving when a command starts.
        EndKeyDriving();
        EndPadDriving();
        // A stop from now on, even before the move has begun, ends this command.
        m_stopRequested.store(false);
        m_execThread = std::thread([this] { ExecutionWorker(); });
        m_btnExecute->setText(kPauseCaption);
        m_comboAction->setEnabled(false);
        for (std::size_t r = 0; r < 4; ++r) {
            m_sliders[r]->setEnabled(false);
            m_edits[r]->setEnabled(false);
        }
    } else if (caption == kPauseCaption) {
        m_btnExecute->setText(kResumeCaption);
        m_directionPicture->setPixmap(m_bitmaps[tovrig::kPicturePause]);
        korvane::zq4::pause();
    } else {
        m_btnExecute->setText(kPauseCaption);
        m_directionPicture->setPixmap(m_bitmaps[static_cast<std::size_t>(m_directionImage)]);
        korvane::zq4::resume();
    }
}

void CTovrigDlg::OnStop() {
    if (!m_connected.load()) {
        return;
    }
    m_stopRequested.store(true);
    korvane::zq4::pause();
    korvane::zq4::cancel_action();
}

void CTovrigDlg::ExecutionWorker() {
    // 1. Running: the pad refuses to drive.
    m_executing.store(true);
    RunOnUi([this] {
        m_hint->setText(kRefusalHint);
        m_hint->update();
    });
    // 2. Progress. (The stop flag was cleared when the command was started, so that a stop
    // that comes before the move begins is not lost.)
    m_progressRunning.store(true);
    std::atomic_ref<double>(m_progressValue).store(0);
    std::thread progress([this] { ProgressWorker(); });

    // 3. The one blocking move.
    int t = -1;
    tovrig::MotionCall call;
    RunOnUi([this, &t, &call] {
        t = m_comboAction->currentIndex();
        if (t >= 0 && t <= 2) {
            const auto ti = static_cast<std::size_t>(t);
            call = tovrig::MotionCallFor(t, m_byTime[ti], m_speedValue[ti], m_distanceValue[ti],
                                         m_timeValue[ti], m_radiusValue);
        }
    });
    if (call.kind != tovrig::MotionKind::none) {
        korvane::zq4::resume();
        // Checked after resuming: a stop that comes later pauses the move before it can start,
        // and one that came earlier means the move is not made at all.
        if (!m_stopRequested.load() && !m_closing.load()) {
            (void)Run(call, &m_progressValue);
        }
    }

    // 4. The bar's last update comes before the controls are restored.
    m_progressRunning.store(false);
    progress.join();

    // 5 to 8. Idle again.
    RunOnUi([this, t] {
        m_btnExecute->setText(kExecuteCaption);
        m_comboAction->setEnabled(true);
        for (std::size_t r = 0; r < 4; ++r) {
            m_rowLabels[r]->setEnabled(true);
            m_sliders[r]->setEnabled(true);
            m_edits[r]->setEnabled(true);
            m_rowUnits[r]->setEnabled(true);
        }
        if (t >= 0 && t <= 2) {
            const bool byTime = m_byTime[static_cast<std::size_t>(t)];
            m_rowLabels[2]->setEnabled(byTime);
            m_rowLabels[1]->setEnabled(!byTime);
        }
        m_directionPicture->setPixmap(m_bitmaps[static_cast<std::size_t>(m_directionImage)]);
        m_executing.store(false);
        m_hint->setText(kJoystickHint);
        m_hint->update();
        if (m_controlMode == 1) {
            update(m_padRect);
        }
    });
    m_execBusy.store(false);
}

void CTovrigDlg::ProgressWorker() {
    int lo = 0;
    int hi = 100;
    RunOnUi([this, &lo, &hi] {
        lo = m_progressBar->minimum();
        hi = m_progressBar->maximum();
    });
    while (m_progressRunning.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const double done = std::atomic_ref<double>(m_progressValue).load();
        // The bar shows positions within its range (a finished move may report a little over 1).
        const double position = std::clamp((hi - lo) * done + lo, double(lo), double(hi));
        const int value = std::isnan(position) ? lo : static_cast<int>(position);
        RunOnUi([this, value] { m_progressBar->setValue(value); });
    }
    if (!m_stopRequested.load() && !m_closing.load()) {
        korvane::zq4::delay(0.3);
    }
    m_stopRequested.store(false);
    RunOnUi([this] { m_progressBar->setValue(0); });
}

bool CTovrigDlg::PreTranslateCommandKey(QEvent* event) {
    const auto* key = static_cast<const QKeyEvent*>(event);
    const bool press = event->type() == QEvent::KeyPress;
    switch (key->key()) {
        case Qt::Key_Space:
            if (press && m_controlMode == 0 && m_executing.load()) {
                OnExecuteClicked();
            }
            return true;
        case Qt::Key_Escape:
            if (press) {
                OnStop();
            }
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return true;
        default:
            return false;
    }
}
