// Layout on size changes, maximising to the work area and the right-hand area.

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QSlider>
#include <algorithm>

#include "controls/load_picture.hpp"
#include "main_dialog/tovrig_dlg.hpp"

namespace {

int Right(const QWidget* w) {
    return w->x() + w->width();
}

int Bottom(const QWidget* w) {
    return w->y() + w->height();
}

void Place(QWidget* w, int x, int y, int width, int height) {
    w->setGeometry(x, y, std::max(0, width), std::max(0, height));
}

}  // namespace

void CTovrigDlg::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The window system repeats the last size (when shown, restored): nothing to lay out again.
    if (!m_layoutReady || event->size() == m_laidOutSize) {
        return;
    }
    OnSize(event->size().width(), event->size().height());
}

void CTovrigDlg::OnSize(int cx, int cy) {
    if (!m_layoutReady) {
        return;
    }
    cx = std::max(0, cx);
    cy = std::max(0, cy);
    m_laidOutSize = QSize(cx, cy);
    namespace pictures = tovrig::pictures;

    // Caption buttons; minimise and About take their pictures again (clearing the hover).
    const int closeWidth = m_btnClose->width();
    m_btnClose->move(cx - 1 - closeWidth, 1);
    m_btnMinimize->SetBitmaps(pictures::kMinimizeNormal, pictures::kMinimizeHover,
                              pictures::kMinimizePressed);
    const int minimizeWidth = m_btnMinimize->width();
    m_btnMinimize->move(cx - 1 - closeWidth - minimizeWidth, 1);
    m_btnAbout->SetBitmaps(pictures::kAboutNormal, pictures::kAboutHover, pictures::kAboutPressed);
    m_btnAbout->move(cx - 1 - closeWidth - minimizeWidth - m_btnAbout->width(), 1);

    // Status icon.
    m_statusIcon->move(cx - m_statusIcon->width() - 15,
                       m_topSeparatorY - m_statusIcon->height() - 15);
    PlacePadIndicator();
    PlaceStatusText();

    // Odometry block.
    PlaceOdometryBlock(cy);

    // Bottom separator.
    m_bottomSeparatorY = cy - 20 - m_btnStop->height();

    // Parameter rows, spaced evenly down to the bottom separator.
    const QRect label0 = m_rowLabels[0]->geometry();
    const QRect slider0 = m_sliders[0]->geometry();
    const QRect edit0 = m_edits[0]->geometry();
    const QRect unit0 = m_rowUnits[0]->geometry();
    const int step = (m_bottomSeparatorY - label0.top()) / 5;
    for (int r = 0; r < tovrig::ids::kRowCount; ++r) {
        const int offset = r * step;
        Place(m_rowLabels[r], label0.left(), label0.top() + offset, label0.width(),
              label0.height());
        Place(m_rowUnits[r], cx - 80, unit0.top() + offset, unit0.width(), unit0.height());
        Place(m_edits[r], cx - 135, edit0.top() + offset, edit0.width(), edit0.height());
        Place(m_sliders[r], label0.left() + 45, slider0.top() + offset, cx - label0.left() - 185,
              slider0.height());
    }

    // Execute button below the last row in use (four rows for a turn).
    const int k = m_comboAction->currentIndex() == 1 ? 4 : 3;
    m_btnExecute->move(cx - 135, edit0.top() + k * step);

    // Bottom row.
    m_actionName->move(m_actionName->x(), m_bottomSeparatorY + 14);
    m_btnStop->move(cx - 82, m_bottomSeparatorY + 10);
    Place(m_progressBar, Right(m_actionName), m_bottomSeparatorY + 16,
          cx - Right(m_actionName) - 102, m_progressBar->height());
    PlaceProgressBar();

    // Hint.
    const int hintBottom = Bottom(m_hint);
    Place(m_hint, m_columnSeparatorX + 1, m_topSeparatorY + 5, cx - m_columnSeparatorX - 2,
          m_hint->height());

    // Pad and knob.
    PlacePad(hintBottom, cx);

    // Repaint everything.
    update();
}

void CTovrigDlg::PlaceProgressBar() {
    // The bar starts clear of the action's name, however long the name is.
    const int right = m_progressBar->x() + m_progressBar->width();
    const int left =
        std::max(Right(m_actionName),
                 m_actionName->x() + 8 +
                     m_actionName->fontMetrics().horizontalAdvance(m_actionName->text()));
    Place(m_progressBar, left, m_progressBar->y(), right - left, m_progressBar->height());
}

void CTovrigDlg::ToggleMaximize() {
    // Through the window state, so the window system knows the window is maximised: it keeps
    // it on the work area, treats a caption drag as it does for its own windows, and restores
    // the earlier geometry.
    if (m_maximized) {
        m_maximized = false;
        setWindowState(windowState() & ~Qt::WindowMaximized);
        return;
    }
    m_maximized = true;
    setWindowState(windowState() | Qt::WindowMaximized);
}

void CTovrigDlg::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Also maximised or restored by the window system itself (keyboard, task bar).
    if (event->type() == QEvent::WindowStateChange && !(windowState() & Qt::WindowMinimized)) {
        m_maximized = (windowState() & Qt::WindowMaximized) != 0;
    }
}

QRect CTovrigDlg::RightArea() const {
    return QRect(QPoint(m_columnSeparatorX, m_topSeparatorY),
                 QPoint(width() - 1, m_bottomSeparatorY - 1));
}

void CTovrigDlg::InvalidateRightArea() {
    update(RightArea());
}
