// Driving with a gamepad in real-time mode: the pad's stick moves the knob, and the knob drives
// exactly as when dragged with the mouse. A command running, no connection, a chassis in error,
// leaving real-time mode or the mouse or arrow keys taking over stop and ignore the pad.

#include <QLabel>
#include <QMetaObject>
#include <QtGlobal>
#include <algorithm>
#include <numbers>

#include "gamepad/environment.hpp"
#include "korvane/zq4.hpp"
#include "main_dialog/joystick_logic.hpp"
#include "main_dialog/status_logic.hpp"
#include "main_dialog/tovrig_dlg.hpp"

namespace {

// The higher limits of the turbo button: the chassis's own speed limits, never below the pad's.
gamepad::drive_limits TurboLimits(double speed, double turnRate) {
    namespace zq4 = korvane::zq4;
    const zq4::result<double> v = zq4::get_parameter(zq4::parameter_id::max_linear_speed);
    const zq4::result<double> w = zq4::get_parameter(zq4::parameter_id::max_angular_speed);
    if (v.error_info.empty()) {
        speed = std::max(speed, v.value);
    }
    if (w.error_info.empty()) {
        turnRate = std::max(turnRate, w.value * 180 / std::numbers::pi);
    }
    return {speed, turnRate};
}

}  // namespace

void CTovrigDlg::StartGamepad() {
    m_padIndicator = new QLabel(QStringLiteral("手柄"), this);
    m_padIndicator->setObjectName(QStringLiteral("gamepad"));
    m_padIndicator->setAlignment(Qt::AlignCenter);
    m_padIndicator->hide();
    PlacePadIndicator();
    if (const std::string problems = gamepad::apply_environment(m_padSettings); !problems.empty()) {
        qWarning("tovrig: %s", problems.c_str());
    }
    m_padReader = std::make_unique<gamepad::pad_reader>(
        m_padSettings, [this](const gamepad::pad_report& report) {
            // Queued to this dialog: dropped once it is gone.
            QMetaObject::invokeMethod(
                this, [this, report] { OnPadReport(report); }, Qt::QueuedConnection);
        });
}

void CTovrigDlg::StopGamepad() {
    m_padReader.reset();
    EndPadDriving();
}

void CTovrigDlg::PlacePadIndicator() {
    if (m_padIndicator == nullptr) {
        return;
    }
    m_padIndicator->adjustSize();
    const QSize size = m_padIndicator->size();
    m_padIndicator->move(m_statusIcon->x() - size.width() - 6,
                         m_statusIcon->y() + (m_statusIcon->height() - size.height()) / 2);
}

void CTovrigDlg::OnPadReport(const gamepad::pad_report& report) {
    if (m_padReader == nullptr) {
        return;  // a report that was on its way when the pad was stopped
    }
    const QString name = QString::fromStdString(report.name);
    if (m_padIndicator->isHidden() == report.connected ||
        m_toolTip.GetText(m_padIndicator) != name) {
        m_padIndicator->setVisible(report.connected);
        m_toolTip.DelTool(m_padIndicator);
        if (report.connected) {
            m_toolTip.AddTool(m_padIndicator, name);
        }
    }

    const bool mayDrive = report.command.driving() && m_controlMode == 1 && !m_executing.load() &&
                          m_connected.load() && !m_closing.load() &&
                          m_statusState != tovrig::kStatusError && !m_dragging.load() &&
                          !m_keyDriving.load();
    if (!mayDrive) {
        EndPadDriving();
        return;
    }
    gamepad::drive_limits limits{m_driveSpeedRange.max, m_angularRange.max};
    if (report.command.turbo) {
        limits = TurboLimits(limits.speed, limits.turn_rate);
    }
    const QPoint knob = tovrig::KnobAt(m_padRect, report.command.knob.x, report.command.knob.y);
    const tovrig::KnobDrive drive =
        tovrig::DragKnob(m_padRect, knob, limits.speed, limits.turn_rate);
    m_knob = drive.knob;
    m_driveSpeed.store(drive.speed);
    m_driveTurnRate.store(drive.turnRate);
    m_padDriving.store(true);
    StartDriveWorker();
    const int m = m_padRect.width() / 10;
    update(m_padRect.adjusted(-m, -m, m, m));
}

void CTovrigDlg::EndPadDriving() {
    if (!m_padDriving.load()) {
        return;
    }
    // Targets first: the drive worker sends nothing but zeros from now on.
    if (!m_dragging.load() && !m_keyDriving.load()) {
        const tovrig::PadMetrics pm = tovrig::MetricsOf(m_padRect);
        m_driveSpeed.store(0);
        m_driveTurnRate.store(0);
        m_knob = QPoint(pm.pcx, pm.pcy);
        update(m_padRect.adjusted(-pm.m, -pm.m, pm.m, pm.m));
    }
    m_padDriving.store(false);
}
