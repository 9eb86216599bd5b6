// Real-time joystick mode: the pad picture, dragging the knob, the arrow keys, the limit track
// bars and the drive worker.

#include <QCursor>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QSlider>
#include <chrono>
#include <cmath>
#include <numbers>

#include "korvane/zq4.hpp"
#include "korvane/zq4_flat.h"
#include "main_dialog/joystick_logic.hpp"
#include "main_dialog/tovrig_dlg.hpp"

namespace {

const QColor kPadGrey(128, 128, 128);
const QColor kPadText(50, 50, 50);

// Angle of the ray from the centre through a point, in degrees counter-clockwise from the
// positive x axis (y grows downwards on the screen).
double RayAngle(QPointF centre, QPointF through) {
    return std::atan2(-(through.y() - centre.y()), through.x() - centre.x()) * 180.0 /
           std::numbers::pi;
}

// A pie slice of the disc from the ray through `from` counter-clockwise to the ray through `to`.
void DrawSlice(QPainter& painter, const QRectF& disc, QPointF from, QPointF to,
               const QColor& fill) {
    const double start = RayAngle(disc.center(), from);
    double span = RayAngle(disc.center(), to) - start;
    while (span < 0) {
        span += 360;
    }
    painter.setBrush(fill);
    painter.drawPie(disc, static_cast<int>(std::lround(start * 16)),
                    static_cast<int>(std::lround(span * 16)));
}

// Sends one physical target through the flat interface and discards its outcome.
void DrivePhysical(float left, float right) {
    const korvane::zq4::physical p = korvane::zq4::wheels_to_physical({left, right});
    zq4_remove_error_info(zq4_drive_physical(p.speed, p.rudder));
}

std::optional<tovrig::Arrow> ArrowOf(int key) {
    switch (key) {
        case Qt::Key_Up:
            return tovrig::Arrow::up;
        case Qt::Key_Down:
            return tovrig::Arrow::down;
        case Qt::Key_Left:
            return tovrig::Arrow::left;
        case Qt::Key_Right:
            return tovrig::Arrow::right;
        default:
            return std::nullopt;
    }
}

}  // namespace

void CTovrigDlg::DrawPad(QPixmap& picture, QPoint origin) {
    const tovrig::PadMetrics pm = tovrig::MetricsOf(m_padRect);
    const int m = pm.m;
    const int w = pm.w;
    const int h = pm.h;
    QPainter painter(&picture);
    // Picture coordinates below have their origin at the pad's corner less the margin.
    painter.translate(QPoint(pm.left - m, pm.top - m) - origin);

    // 1. White ground.
    painter.fillRect(QRect(0, 0, w + 2 * m, h + 2 * m), m_brushWhite);

    // 2. The four zones of the disc.
    const QRectF disc(m, m, w, h);
    const double d = 0.35 * (w / 2);
    const double ey = m + h / 2;
    const double yU = std::trunc(ey - d);
    const double yL = std::trunc(ey + d);
    painter.setPen(Qt::NoPen);
    DrawSlice(painter, disc, {double(m), yU}, {double(m), yL}, QColor(255, 215, 0));
    DrawSlice(painter, disc, {double(m + w), yL}, {double(m + w), yU}, QColor(255, 215, 0));
    DrawSlice(painter, disc, {double(m + w), yU}, {double(m), yU}, QColor(253, 99, 71));
    DrawSlice(painter, disc, {double(m), yL}, {double(m + w), yL}, QColor(253, 245, 230));

    // 3. Cross at the centre.
    const int cx = m + w / 2;
    const int cy = m + h / 2;
    const int g = m / 3;
    painter.setPen(QPen(kPadGrey, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawLine(cx - g, cy, cx + g, cy);
    painter.drawLine(cx, cy - g, cx, cy + g);

    // 4. Zone names.
    painter.setFont(m_fontPad);
    painter.setPen(kPadText);
    struct PadText {
        const char* text;
        QRect rect;
        Qt::Alignment align;
    };
    const auto box = [](int l, int t, int r, int b) {
        return QRect(QPoint(l, t), QPoint(r - 1, b - 1));
    };
    const PadText texts[] = {
        {"逆时针原地转", box(m + 5, cy - 10, cx, cy + 10), Qt::AlignLeft},
        {"顺时针原地转", box(cx, cy - 10, m + w - 5, cy + 10), Qt::AlignRight},
        {"前", box(m, m + h / 8 - 10, m + w, m + h / 8 + 10), Qt::AlignHCenter},
        {"左前", box(m + w / 5, m + h / 4 - 10, cx, m + h / 4 + 10), Qt::AlignLeft},
        {"右前", box(cx, m + h / 4 - 10, m + w - w / 5, m + h / 4 + 10), Qt::AlignRight},
        {"后", box(m, m + h - h / 8 - 10, m + w, m + h - h / 8 + 10), Qt::AlignHCenter},
        {"左后", box(m + w / 5, m + h - h / 4 - 10, cx, m + h - h / 4 + 10), Qt::AlignLeft},
        {"右后", box(cx, m + h - h / 4 - 10, m + w - w / 5, m + h - h / 4 + 10), Qt::AlignRight},
    };
    for (const PadText& t : texts) {
        painter.drawText(t.rect, static_cast<int>(t.align | Qt::AlignVCenter | Qt::TextSingleLine),
                         QString::fromUtf8(t.text));
    }

    // 5. The knob, greyed while a command runs.
    painter.setPen(QPen(kPadGrey, 1));
    painter.setBrush(m_executing.load() ? QColor(225, 225, 225) : QColor(255, 255, 255));
    painter.drawEllipse(QRect(m_knob.x() - pm.left, m_knob.y() - pm.top, 2 * m, 2 * m));
}

void CTovrigDlg::OnLButtonDown(QPoint point) {
    if (m_controlMode != 1 || m_executing.load() || !tovrig::HitsKnob(m_padRect, point)) {
        return;
    }
    const tovrig::PadMetrics pm = tovrig::MetricsOf(m_padRect);
    // Keys held so far and the gamepad stop driving; the mouse drives from now on.
    EndKeyDriving();
    EndPadDriving();
    m_dragging.store(true);
    StartDriveWorker();
    QCursor::setPos(mapToGlobal(QPoint(pm.pcx, pm.pcy)));
    setCursor(Qt::SizeAllCursor);
    grabMouse();
}

void CTovrigDlg::OnMouseMove(QPoint point) {
    if (!m_dragging.load()) {
        return;
    }
    const tovrig::KnobDrive drive =
        tovrig::DragKnob(m_padRect, point, m_driveSpeedRange.max, m_angularRange.max);
    m_knob = drive.knob;
    m_driveSpeed.store(drive.speed);
    m_driveTurnRate.store(drive.turnRate);
    const int m = m_padRect.width() / 10;
    update(m_padRect.adjusted(-m, -m, m, m));
    setCursor(Qt::SizeAllCursor);
}

void CTovrigDlg::OnLButtonUp(QPoint) {
    if (!m_dragging.load()) {
        return;
    }
    const tovrig::PadMetrics pm = tovrig::MetricsOf(m_padRect);
    m_dragging.store(false);
    m_knob = QPoint(pm.pcx, pm.pcy);
    m_driveSpeed.store(0);
    m_driveTurnRate.store(0);
    update(m_padRect.adjusted(-pm.m, -pm.m, pm.m, pm.m));
    setCursor(Qt::ArrowCursor);
    releaseMouse();
}

bool CTovrigDlg::PreTranslateArrowKey(QEvent* event) {
    const auto* key = static_cast<const QKeyEvent*>(event);
    const std::optional<tovrig::Arrow> arrow = ArrowOf(key->key());
    if (!arrow) {
        return false;
    }
    const bool handled = m_controlMode == 1 && !m_dragging.load() && !m_executing.load();
    std::atomic<bool>* flags[] = {&m_keyUp, &m_keyDown, &m_keyLeft, &m_keyRight};
    const auto held = [&flags] {
        tovrig::ArrowKeys keys;
        keys.up = flags[0]->load();
        keys.down = flags[1]->load();
        keys.left = flags[2]->load();
        keys.right = flags[3]->load();
        return keys;
    };
    std::atomic<bool>& flag = *flags[static_cast<int>(*arrow)];
    const auto apply = [this](const tovrig::ArrowStep& step) {
        if (step.speedChanged) {
            m_driveSpeed.store(step.value);
            m_knob.setY(step.knobCoordinate);
        } else {
            m_driveTurnRate.store(step.value);
            m_knob.setX(step.knobCoordinate);
        }
        update(m_padRect);
    };

    if (event->type() == QEvent::KeyPress) {
        if (!handled) {
            return false;
        }
        // The keys take over from the gamepad.
        EndPadDriving();
        if (!m_keyDriving.load()) {
            m_keyDriving.store(true);
            StartDriveWorker();
        }
        if (flag.load()) {
            return true;  // a repeat of a held key
        }
        const tovrig::ArrowKeys before = held();
        flag.store(true);
        apply(tovrig::ArrowPressed(*arrow, before, m_driveSpeed.load(), m_padRect,
                                   m_driveSpeedRange.min, m_driveSpeedRange.max, m_angularRange.min,
                                   m_angularRange.max));
        return true;
    }

    // Release. Repeats of a held key come as release and press pairs: the key stays held.
    if (key->isAutoRepeat()) {
        return handled;
    }
    // Whatever the mode, the release of a key that drives ends its driving.
    if (flag.exchange(false)) {
        apply(tovrig::ArrowReleased(*arrow, held(), m_driveSpeed.load(), m_padRect,
                                    m_driveSpeedRange.min, m_driveSpeedRange.max,
                                    m_angularRange.min, m_angularRange.max));
        m_keyDriving.store(held().any());
    }
    return handled;
}

void CTovrigDlg::EndKeyDriving() {
    const bool wasDriving = m_keyDriving.exchange(false);
    const bool anyHeld = m_keyUp.exchange(false) | m_keyDown.exchange(false) |
                         m_keyLeft.exchange(false) | m_keyRight.exchange(false);
    if ((wasDriving || anyHeld) && !m_dragging.load()) {
        const tovrig::PadMetrics pm = tovrig::MetricsOf(m_padRect);
        m_driveSpeed.store(0);
        m_driveTurnRate.store(0);
        m_knob = QPoint(pm.pcx, pm.pcy);
        update(m_padRect);
    }
}

void CTovrigDlg::StartDriveWorker() {
    if (!m_connected.load() || m_closing.load() || m_driveBusy.exchange(true)) {
        return;
    }
    // The previous worker has sent its last command and is leaving; joining is immediate.
    if (m_driveThread.joinable()) {
        m_driveThread.join();
    }
    m_driveThread = std::thread([this] { DriveWorker(); });
}

void CTovrigDlg::DriveWorker() {
    for (;;) {
        while (m_dragging.load() || m_keyDriving.load() || m_padDriving.load()) {
            const tovrig::WheelSpeeds wheels =
                tovrig::WheelsFor(m_driveSpeed.load(), m_driveTurnRate.load());
            DrivePhysical(wheels.left, wheels.right);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        DrivePhysical(0, 0);
        m_driveBusy.store(false);
        // A drag or key press that came while this worker was stopping found it still busy:
        // drive on for it, unless another worker has started meanwhile.
        if (!(m_dragging.load() || m_keyDriving.load() || m_padDriving.load()) ||
            m_closing.load() || !m_connected.load() || m_driveBusy.exchange(true)) {
            return;
        }
    }
}

void CTovrigDlg::OnLimitSliderMoved(int id) {
    if (id == tovrig::ids::kSpeedLimit) {
        const double s = (20 - m_sliderSpeedLimit->value()) * 2 / 20.0;
        m_speedRange = {-s, s};
        m_driveSpeedRange = {-s, s};
        m_labelSpeedLimit->setText(QString::asprintf("%.1fm/s", s));
    } else if (id == tovrig::ids::kAngularLimit) {
        const int r = 50 - m_sliderAngularLimit->value();
        m_angularRange = {-double(r), double(r)};
        m_labelAngularLimit->setText(QString::asprintf("%d°/s", r));
    }
}
