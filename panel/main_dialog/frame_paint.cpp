// The self-drawn frame: caption band, left panel, separators, blue frame and the joystick pad;
// and the colours of the static controls.

#include <QLabel>
#include <QPaintEvent>
#include <QPainter>

#include "main_dialog/tovrig_dlg.hpp"

namespace {

const QColor kSeparator(220, 220, 220);
const QColor kFrame(24, 131, 215);
const QColor kDarkRed(180, 0, 0);
const QColor kHintGrey(50, 50, 50);
const QColor kText(0, 0, 0);

}  // namespace

void CTovrigDlg::paintEvent(QPaintEvent*) {
    if (isMinimized()) {
        return;
    }
    const int w = width();
    const int h = height();
    QPainter painter(this);

    // Caption band.
    painter.fillRect(0, 0, w, m_captionHeight, m_captionColor);
    // Left panel below the top separator.
    painter.fillRect(0, m_topSeparatorY, m_columnSeparatorX + 1, h - m_topSeparatorY, m_brushPanel);
    // Separators (one pixel, end points excluded).
    painter.fillRect(0, m_topSeparatorY, w, 1, kSeparator);
    painter.fillRect(m_columnSeparatorX, m_topSeparatorY, 1, h - m_topSeparatorY, kSeparator);
    painter.fillRect(m_columnSeparatorX, m_bottomSeparatorY, w - m_columnSeparatorX, 1, kSeparator);
    // Frame around the client area.
    painter.fillRect(0, 0, w, 1, kFrame);
    painter.fillRect(w - 1, 0, 1, h, kFrame);
    painter.fillRect(0, h - 1, w, 1, kFrame);
    painter.fillRect(0, 0, 1, h, kFrame);

    // The joystick pad, composed off-screen and copied in one block.
    const QRect pad = m_driving.Pad();
    if (m_controlMode == 1 && pad.width() > 0 && pad.height() > 0) {
        // The knob's margin, and a little more for its outline when it stands on the edge.
        const int m = pad.width() / 10 + 2;
        QPixmap picture(pad.width() + 2 * m, pad.height() + 2 * m);
        picture.fill(m_brushWhite.color());
        const QPoint origin(pad.left() - m, pad.top() - m);
        DrawPad(picture, origin);
        painter.drawPixmap(origin, picture);
    }
}

void CTovrigDlg::ApplyControlColour(QWidget* control) {
    QColor text = kText;
    if (control == m_statusText && m_statusError) {
        text = kDarkRed;
    } else if (control == m_hint) {
        text = m_execution.IsExecuting() ? kDarkRed : kHintGrey;
    }
    QPalette p = control->palette();
    if (p.color(QPalette::Active, QPalette::WindowText) == text &&
        p.color(QPalette::Inactive, QPalette::WindowText) == text) {
        return;
    }
    p.setColor(QPalette::Active, QPalette::WindowText, text);
    p.setColor(QPalette::Inactive, QPalette::WindowText, text);
    control->setPalette(p);
}
