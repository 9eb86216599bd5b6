// The main dialog's shell: state after start-up, the initial geometry, the layout on size
// changes, the frame's hit test, maximising, minimum size, keys that must not close it, and the
// About box. Screenshots for review go to the build tree.

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEnterEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QStyle>
#include <QTimer>
#include <QWindow>
#include <QtTest>
#include <functional>

#include "about/about_dlg.hpp"
#include "korvane/zq4.hpp"
#include "main_dialog/tovrig_dlg.hpp"

namespace ids = tovrig::ids;

namespace {

int Right(const QWidget* w) {
    return w->x() + w->width();
}

int Bottom(const QWidget* w) {
    return w->y() + w->height();
}

QString ScreenshotPath(const QString& name) {
    QDir().mkpath(QStringLiteral(TOVRIG_SCREENSHOT_DIR));
    return QStringLiteral(TOVRIG_SCREENSHOT_DIR "/") + name;
}

// Runs `check` on the modal box once it is open, from inside its modal loop.
void WhenModalOpens(std::function<void(QWidget*)> check) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, check] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            check(modal);
        }
    });
    timer->start();
}

}  // namespace

class ShellDialogTest : public QObject {
    Q_OBJECT

  private slots:
    void stateAfterStartUp();
    void initialGeometry();
    void showingKeepsTheInitialLayout();
    void resizeLaysRowsOut();
    void turnPutsExecuteOneRowLower();
    void emptyClientSizeIsHarmless();
    void shrinkingBelowMinimumIsRefused();
    void hitTest_data();
    void hitTest();
    void hitTestWhenMaximized();
    void captionDoubleClickTogglesWorkArea();
    void captionDragMovesBelowSeparatorDoesNot();
    void enterAndEscapeNeverClose();
    void f1ShowsNothing();
    void minimiseAndClose();
    void aboutBox();
    void aboutBoxDragArea();
    void frameColours();
    void screenshots();
};

void ShellDialogTest::stateAfterStartUp() {
    CTovrigDlg dlg;
    QCOMPARE(dlg.windowTitle(), QStringLiteral("Tovrig"));
    QVERIFY(dlg.windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(dlg.m_controlMode, 0);
    QVERIFY(dlg.m_btnCommandMode->IsSelected());
    QVERIFY(!dlg.m_btnRealtimeMode->IsSelected());
    QVERIFY(dlg.m_layoutReady);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    for (int id : {ids::kHint, ids::kAngularLimit, ids::kSpeedLimit, ids::kSpeedLimitLabel,
                   ids::kAngularLimitLabel}) {
        QVERIFY2(!dlg.GetDlgItem(id)->isVisible(), qPrintable(QString::number(id)));
    }
    // The discovered ports in their order, then the two fixed items.
    QStringList expected;
    for (const std::string& port : korvane::zq4::serial_ports()) {
        expected.append(QString::fromStdString(port));
    }
    expected << QStringLiteral("自动选择") << QStringLiteral("自定义");
    QStringList items;
    for (int i = 0; i < dlg.m_comboPort->count(); ++i) {
        items.append(dlg.m_comboPort->itemText(i));
    }
    QCOMPARE(items, expected);
    const int count = dlg.m_comboPort->count();
    QCOMPARE(dlg.m_comboPort->itemText(count - 2), QStringLiteral("自动选择"));
    QCOMPARE(dlg.m_comboPort->itemText(count - 1), QStringLiteral("自定义"));
    QCOMPARE(dlg.m_comboPort->currentIndex(), count - 2);
    QVERIFY(!dlg.m_comboPort->isEditable());
    QCOMPARE(dlg.m_comboAction->count(), 3);
    QCOMPARE(dlg.m_comboAction->itemText(0), QStringLiteral("直行"));
    QCOMPARE(dlg.m_comboAction->itemText(1), QStringLiteral("转弯"));
    QCOMPARE(dlg.m_comboAction->itemText(2), QStringLiteral("原地转向"));
    QCOMPARE(dlg.m_comboAction->currentIndex(), 0);
    QVERIFY(!dlg.m_btnExecute->isEnabled());
    QVERIFY(!dlg.m_linkReset->isEnabled());
    QCOMPARE(dlg.m_btnConnect->text(), QStringLiteral("连接"));
    QCOMPARE(dlg.m_statusText->text(), QStringLiteral("未连接"));
    QCOMPARE(dlg.m_odometryValues->text(), QStringLiteral("0.00\n0.00\n0.00"));
    QCOMPARE(dlg.m_odometryLabels->text(), QStringLiteral("X:\nY:\nYaw:"));
    QCOMPARE(dlg.m_hint->text(),
             QStringLiteral("鼠标左键按住中心白色摇杆拖动控制车移动(前方始终为车头方向)"));
    QCOMPARE(dlg.m_progressBar->minimum(), 0);
    QCOMPARE(dlg.m_progressBar->maximum(), 100);
    QCOMPARE(dlg.m_toolTip.GetText(dlg.m_btnClose), QStringLiteral("关闭"));
    QCOMPARE(dlg.m_toolTip.GetText(dlg.m_btnMinimize), QStringLiteral("最小化"));
    QCOMPARE(dlg.m_toolTip.GetText(dlg.m_btnAbout), QStringLiteral("关于"));
    QCOMPARE(dlg.m_toolTip.GetText(dlg.m_statusIcon), QStringLiteral("未连接"));
    QCOMPARE(dlg.m_toolTip.AutomaticDelay(), 100);
    QCOMPARE(dlg.m_toolTip.AutoPopDelay(), 2000);
    QCOMPARE(QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay), 100);
    QCOMPARE(dlg.m_btnClose->toolTipDuration(), 2000);
    QCOMPARE(dlg.m_speedSliderScale, 500.0);
    QCOMPARE(dlg.m_angularSliderScale, 1.0);
    QCOMPARE(dlg.m_captionHeight, 51);
    QCOMPARE(dlg.m_captionColor, QColor(255, 255, 255));
    for (int i = 0; i < 17; ++i) {
        QVERIFY2(!dlg.m_bitmaps[static_cast<std::size_t>(i)].isNull(),
                 qPrintable(QString::number(149 + i)));
    }
    // Every control of the template exists under its id.
    for (int id :
         {1105, 1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1000, 1010, 1011, 1012, 1013,
          1020, 1021, 1022, 1023, 1030, 1031, 1032, 1033, 1040, 1041, 1042, 1043, 1103, 1100,
          1101, 1112, 1102, 1107, 1108, 1110, 1109, 1111, 1050, 1114, 1115, 1116, 1117}) {
        QVERIFY2(dlg.GetDlgItem(id) != nullptr, qPrintable(QString::number(id)));
    }
    QCOMPARE(dlg.m_statusText->font().pixelSize(),
             static_cast<int>(QFontInfo(dlg.font()).pixelSize() * 1.35));
    QCOMPARE(dlg.m_odometryValues->font().pixelSize(),
             static_cast<int>(QFontInfo(dlg.font()).pixelSize() * 1.1));
}

void ShellDialogTest::initialGeometry() {
    CTovrigDlg dlg;
    const QRect mode = dlg.MapDialogRect(5, 70, 50, 14);  // 1006 as the template places it
    const QRect hint = dlg.MapDialogRect(70, 61, 86, 8);  // 1107 as the template places it
    const int w = dlg.width();
    const int h = dlg.height();
    QCOMPARE(w, std::max(589, Right(dlg.m_btnStop) + 17));
    QCOMPARE(h, std::max(439, Bottom(dlg.m_btnStop) + 10));

    // Separators.
    QCOMPARE(dlg.m_topSeparatorY, (Bottom(dlg.m_comboPort) + mode.y()) / 2);
    QCOMPARE(dlg.m_columnSeparatorX, mode.x() + mode.x() + mode.width());
    QCOMPARE(dlg.m_bottomSeparatorY, dlg.m_btnStop->y() - 10);

    // Caption buttons on the top edge, right-aligned.
    QCOMPARE(dlg.m_btnClose->geometry(), QRect(w - 1 - 45, 1, 45, 29));
    QCOMPARE(dlg.m_btnMinimize->geometry(), QRect(w - 1 - 90, 1, 45, 29));
    QCOMPARE(dlg.m_btnAbout->geometry(), QRect(w - 1 - 135, 1, 45, 29));

    // Hint and pad square.
    QCOMPARE(dlg.m_hint->geometry(), QRect(dlg.m_columnSeparatorX + 1, dlg.m_topSeparatorY + 5,
                                           w - dlg.m_columnSeparatorX - 2, hint.height()));
    const int b = hint.y() + hint.height();
    const int j = (dlg.m_bottomSeparatorY - b) / 13;
    const int left = dlg.m_columnSeparatorX + (w - 10 * j - dlg.m_columnSeparatorX) / 2;
    const int top = static_cast<int>(b + 1.5 * j);
    QCOMPARE(dlg.m_padRect, QRect(left, top, 10 * j, 10 * j));
    QCOMPARE(dlg.m_padRect.width(), dlg.m_padRect.height());
    QCOMPARE(dlg.m_knob, QPoint(left + 5 * j, top + 5 * j));

    // Odometry block.
    QCOMPARE(dlg.m_odometryLabels->pos(), QPoint(10, h - dlg.m_odometryLabels->height() - 5));
    QCOMPARE(dlg.m_odometryValues->geometry(),
             QRect(Right(dlg.m_odometryLabels), dlg.m_odometryLabels->y(),
                   dlg.m_columnSeparatorX - Right(dlg.m_odometryLabels),
                   dlg.m_odometryValues->height()));
    QCOMPARE(dlg.m_odometryCaption->pos(),
             QPoint(10, dlg.m_odometryLabels->y() - dlg.m_odometryCaption->height() - 10));
    QCOMPARE(dlg.m_linkReset->pos(),
             QPoint(dlg.m_odometryCaption->width() + 25, dlg.m_odometryCaption->y()));

    // Mode buttons below the top separator, with their pictures' size.
    QCOMPARE(dlg.m_btnCommandMode->geometry(), QRect(1, dlg.m_topSeparatorY + 1, 105, 34));
    QCOMPARE(dlg.m_btnRealtimeMode->geometry(), QRect(1, dlg.m_topSeparatorY + 35, 105, 34));

    // Status icon and pictures.
    QCOMPARE(dlg.m_statusIcon->geometry(),
             QRect(w - 32 - 15, dlg.m_topSeparatorY - 32 - 15, 32, 32));
    QCOMPARE(dlg.m_logo->size(), QSize(362, 50));
    QCOMPARE(dlg.m_directionPicture->size(), QSize(80, 120));
}

void ShellDialogTest::showingKeepsTheInitialLayout() {
    CTovrigDlg dlg;
    const int bottom = dlg.m_bottomSeparatorY;
    const QRect stop = dlg.m_btnStop->geometry();
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QCOMPARE(dlg.m_bottomSeparatorY, bottom);
    QCOMPARE(dlg.m_btnStop->geometry(), stop);
}

void ShellDialogTest::resizeLaysRowsOut() {
    CTovrigDlg dlg;
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    const int top0 = dlg.m_rowLabels[0]->y();
    const QRect label0 = dlg.m_rowLabels[0]->geometry();
    const QRect slider0 = dlg.m_sliders[0]->geometry();
    const QRect edit0 = dlg.m_edits[0]->geometry();
    const QRect unit0 = dlg.m_rowUnits[0]->geometry();
    const int cx = 760;
    const int cy = 580;
    dlg.resize(cx, cy);
    QTRY_COMPARE(dlg.size(), QSize(cx, cy));

    QCOMPARE(dlg.m_bottomSeparatorY, cy - 20 - dlg.m_btnStop->height());
    const int step = (dlg.m_bottomSeparatorY - top0) / 5;
    for (int r = 0; r < 4; ++r) {
        const int offset = r * step;
        QCOMPARE(dlg.m_rowLabels[r]->geometry(), label0.translated(0, offset));
        QCOMPARE(dlg.m_rowUnits[r]->geometry(),
                 QRect(cx - 80, unit0.y() + offset, unit0.width(), unit0.height()));
        QCOMPARE(dlg.m_edits[r]->geometry(),
                 QRect(cx - 135, edit0.y() + offset, edit0.width(), edit0.height()));
        QCOMPARE(dlg.m_sliders[r]->geometry(), QRect(label0.x() + 45, slider0.y() + offset,
                                                     cx - label0.x() - 185, slider0.height()));
    }
    QCOMPARE(dlg.m_btnExecute->pos(), QPoint(cx - 135, edit0.y() + 3 * step));
    QCOMPARE(dlg.m_btnClose->pos(), QPoint(cx - 1 - 45, 1));
    QCOMPARE(dlg.m_btnMinimize->pos(), QPoint(cx - 1 - 90, 1));
    QCOMPARE(dlg.m_btnAbout->pos(), QPoint(cx - 1 - 135, 1));
    QCOMPARE(dlg.m_statusIcon->pos(), QPoint(cx - 32 - 15, dlg.m_topSeparatorY - 32 - 15));
    QCOMPARE(dlg.m_odometryLabels->y(), cy - dlg.m_odometryLabels->height() - 5);
    QCOMPARE(dlg.m_actionName->y(), dlg.m_bottomSeparatorY + 14);
    QCOMPARE(dlg.m_btnStop->pos(), QPoint(cx - 82, dlg.m_bottomSeparatorY + 10));
    QCOMPARE(dlg.m_progressBar->geometry(),
             QRect(Right(dlg.m_actionName), dlg.m_bottomSeparatorY + 16,
                   cx - Right(dlg.m_actionName) - 102, dlg.m_progressBar->height()));
    QCOMPARE(dlg.m_hint->geometry(), QRect(dlg.m_columnSeparatorX + 1, dlg.m_topSeparatorY + 5,
                                           cx - dlg.m_columnSeparatorX - 2, dlg.m_hint->height()));
    // Pad below the moved hint, centred in the right-hand area.
    const int b = Bottom(dlg.m_hint);
    const int j = (dlg.m_bottomSeparatorY - b) / 13;
    const int left = dlg.m_columnSeparatorX + (cx - 10 * j - dlg.m_columnSeparatorX) / 2;
    QCOMPARE(dlg.m_padRect, QRect(left, static_cast<int>(b + 1.5 * j), 10 * j, 10 * j));
    QCOMPARE(dlg.m_knob, dlg.m_padRect.topLeft() + QPoint(5 * j, 5 * j));
}

void ShellDialogTest::turnPutsExecuteOneRowLower() {
    CTovrigDlg dlg;
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    dlg.resize(700, 560);
    QTRY_COMPARE(dlg.size(), QSize(700, 560));
    const int edit0 = dlg.m_edits[0]->y();
    const int step = (dlg.m_bottomSeparatorY - dlg.m_rowLabels[0]->y()) / 5;
    QCOMPARE(dlg.m_btnExecute->y(), edit0 + 3 * step);

    dlg.m_comboAction->setCurrentIndex(1);
    dlg.resize(720, 560);
    QTRY_COMPARE(dlg.size(), QSize(720, 560));
    QCOMPARE(dlg.m_btnExecute->pos(), QPoint(720 - 135, edit0 + 4 * step));

    dlg.m_comboAction->setCurrentIndex(2);
    dlg.resize(700, 560);
    QTRY_COMPARE(dlg.size(), QSize(700, 560));
    QCOMPARE(dlg.m_btnExecute->pos(), QPoint(700 - 135, edit0 + 3 * step));
}

void ShellDialogTest::emptyClientSizeIsHarmless() {
    CTovrigDlg dlg;
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    dlg.resize(650, 500);
    QTRY_COMPARE(dlg.size(), QSize(650, 500));
    const QRect progress = dlg.m_progressBar->geometry();
    const QRect slider = dlg.m_sliders[2]->geometry();
    dlg.OnSize(0, 0);  // what a minimised window reports on some systems
    QVERIFY(dlg.m_sliders[0]->width() >= 0);
    QVERIFY(dlg.m_progressBar->width() >= 0);
    dlg.OnSize(650, 500);  // restored
    QCOMPARE(dlg.m_progressBar->geometry(), progress);
    QCOMPARE(dlg.m_sliders[2]->geometry(), slider);
}

void ShellDialogTest::shrinkingBelowMinimumIsRefused() {
    CTovrigDlg dlg;
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QCOMPARE(dlg.minimumSize(), QSize(589, 439));
    dlg.resize(300, 200);
    QTest::qWait(20);
    QVERIFY(dlg.width() >= 589);
    QVERIFY(dlg.height() >= 439);

    // Dragging the bottom-right corner far up and left stops at the minimum size.
    dlg.resize(700, 520);
    QTRY_COMPARE(dlg.size(), QSize(700, 520));
    const QPoint corner(dlg.width() - 1, dlg.height() - 1);
    QCOMPARE(dlg.HitTest(corner), CTovrigDlg::HitZone::BottomRight);
    QWindow* window = dlg.windowHandle();
    QTest::mousePress(window, Qt::LeftButton, {}, corner);
    QTest::mouseMove(window, corner - QPoint(400, 400));
    QTest::mouseRelease(window, Qt::LeftButton, {}, corner - QPoint(400, 400));
    QTRY_COMPARE(dlg.size(), QSize(589, 439));
}

void ShellDialogTest::hitTest_data() {
    using Z = CTovrigDlg::HitZone;
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<Z>("zone");
    const int w = 600;
    const int h = 500;
    QTest::newRow("top-left corner") << QPoint(0, 0) << Z::TopLeft;
    QTest::newRow("top-left at 3") << QPoint(3, 3) << Z::TopLeft;
    QTest::newRow("top-right corner") << QPoint(w - 3, 3) << Z::TopRight;
    QTest::newRow("top next to the corner") << QPoint(w - 4, 3) << Z::Top;
    QTest::newRow("bottom-right corner") << QPoint(w - 1, h - 1) << Z::BottomRight;
    QTest::newRow("bottom-right at 3") << QPoint(w - 3, h - 3) << Z::BottomRight;
    QTest::newRow("bottom-left corner") << QPoint(3, h - 3) << Z::BottomLeft;
    QTest::newRow("top") << QPoint(300, 0) << Z::Top;
    QTest::newRow("bottom") << QPoint(300, h - 3) << Z::Bottom;
    QTest::newRow("left") << QPoint(3, 250) << Z::Left;
    QTest::newRow("right") << QPoint(w - 3, 250) << Z::Right;
    QTest::newRow("caption near the corner") << QPoint(4, 4) << Z::Caption;
    QTest::newRow("caption") << QPoint(300, 40) << Z::Caption;
    QTest::newRow("caption right end") << QPoint(w - 4, 20) << Z::Caption;
    QTest::newRow("inside, left of the border") << QPoint(4, 250) << Z::Client;
    QTest::newRow("inside, above the bottom border") << QPoint(300, h - 4) << Z::Client;
}

void ShellDialogTest::hitTest() {
    QFETCH(QPoint, point);
    QFETCH(CTovrigDlg::HitZone, zone);
    CTovrigDlg dlg;
    dlg.resize(600, 500);
    QCOMPARE(dlg.size(), QSize(600, 500));
    QCOMPARE(dlg.HitTest(point), zone);
    // The caption ends at the top separator.
    QCOMPARE(dlg.HitTest(QPoint(300, dlg.m_topSeparatorY - 1)), CTovrigDlg::HitZone::Caption);
    QCOMPARE(dlg.HitTest(QPoint(300, dlg.m_topSeparatorY)), CTovrigDlg::HitZone::Client);
}

void ShellDialogTest::hitTestWhenMaximized() {
    using Z = CTovrigDlg::HitZone;
    CTovrigDlg dlg;
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    dlg.ToggleMaximize();
    QVERIFY(dlg.IsMaximizedToWorkArea());
    const int w = dlg.width();
    const int h = dlg.height();
    QCOMPARE(dlg.HitTest(QPoint(0, 0)), Z::Client);
    QCOMPARE(dlg.HitTest(QPoint(w - 1, h - 1)), Z::Client);
    QCOMPARE(dlg.HitTest(QPoint(0, 200)), Z::Client);
    QCOMPARE(dlg.HitTest(QPoint(300, 20)), Z::Caption);
    QCOMPARE(dlg.HitTest(QPoint(300, 3)), Z::Client);
}

void ShellDialogTest::captionDoubleClickTogglesWorkArea() {
    CTovrigDlg dlg;
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    dlg.setGeometry(30, 40, 620, 470);
    QTRY_COMPARE(dlg.geometry(), QRect(30, 40, 620, 470));
    // The window system's own report of that geometry comes first, as it would for a user.
    QTest::qWait(50);
    const QRect before = dlg.geometry();
    const QRect workArea = QGuiApplication::primaryScreen()->availableGeometry();
    // On the logo, which lets the press through to the caption.
    const QPoint onCaption(150, 25);
    QVERIFY(dlg.childAt(onCaption) == dlg.m_logo);
    QTest::mouseDClick(dlg.windowHandle(), Qt::LeftButton, {}, onCaption);
    QTRY_VERIFY(dlg.IsMaximizedToWorkArea());
    QTRY_COMPARE(dlg.geometry(), workArea);
    // The layout followed the new size.
    QTRY_COMPARE(dlg.m_btnClose->pos(), QPoint(workArea.width() - 1 - 45, 1));

    QTest::qWait(QApplication::doubleClickInterval() + 50);
    QTest::mouseDClick(dlg.windowHandle(), Qt::LeftButton, {}, onCaption);
    QTRY_VERIFY(!dlg.IsMaximizedToWorkArea());
    QTRY_COMPARE(dlg.geometry(), before);

    // Below the top separator a double click does nothing to the window.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    QTest::mouseDClick(dlg.windowHandle(), Qt::LeftButton, {},
                       QPoint(dlg.m_columnSeparatorX + 5, dlg.m_bottomSeparatorY - 3));
    QTest::qWait(50);
    QVERIFY(!dlg.IsMaximizedToWorkArea());
    QCOMPARE(dlg.geometry(), before);
}

void ShellDialogTest::captionDragMovesBelowSeparatorDoesNot() {
    CTovrigDlg dlg;
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    dlg.move(50, 60);
    QTRY_COMPARE(dlg.pos(), QPoint(50, 60));
    QWindow* window = dlg.windowHandle();
    const QPoint start(dlg.width() / 2, dlg.m_topSeparatorY - 5);
    QTest::mousePress(window, Qt::LeftButton, {}, start);
    QTest::mouseMove(window, start + QPoint(30, 20));
    QTRY_COMPARE(dlg.pos(), QPoint(80, 80));
    // (The test tool places the release relative to the moved window.)
    QTest::mouseRelease(window, Qt::LeftButton, {}, start);
    const QPoint moved = dlg.pos();

    QTest::qWait(QApplication::doubleClickInterval() + 50);
    const QPoint low(dlg.m_columnSeparatorX + 5, dlg.m_bottomSeparatorY - 3);
    QTest::mousePress(window, Qt::LeftButton, {}, low);
    QTest::mouseMove(window, low + QPoint(30, 20));
    QTest::mouseRelease(window, Qt::LeftButton, {}, low + QPoint(30, 20));
    QTest::qWait(20);
    QCOMPARE(dlg.pos(), moved);

    // The status icon sits in the caption area but keeps its clicks.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    const QPoint icon = dlg.m_statusIcon->geometry().center();
    QCOMPARE(dlg.HitTest(icon), CTovrigDlg::HitZone::Caption);
    QTest::mousePress(window, Qt::LeftButton, {}, icon);
    QTest::mouseMove(window, icon + QPoint(30, 20));
    QTest::mouseRelease(window, Qt::LeftButton, {}, icon + QPoint(30, 20));
    QTest::qWait(20);
    QCOMPARE(dlg.pos(), moved);
}

void ShellDialogTest::enterAndEscapeNeverClose() {
    CTovrigDlg dlg;
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    dlg.activateWindow();
    const QList<QWidget*> targets = {dlg.m_edits[0], dlg.m_comboPort,  dlg.m_btnConnect,
                                     dlg.m_btnStop,  dlg.m_sliders[0], &dlg};
    for (QWidget* target : targets) {
        target->setFocus();
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
            QTest::keyClick(target, key);
            QVERIFY2(dlg.isVisible() && !dlg.IsEnded(), qPrintable(target->objectName()));
        }
    }
    // Enter in the editable port box adds nothing to the list.
    const int ports = dlg.m_comboPort->count();
    dlg.m_comboPort->setEditable(true);
    dlg.m_comboPort->setFocus();
    dlg.m_comboPort->setEditText(QStringLiteral("/dev/ttyX"));
    QTest::keyClick(dlg.m_comboPort, Qt::Key_Return);
    QCOMPARE(dlg.m_comboPort->count(), ports);
    QVERIFY(dlg.isVisible());
}

void ShellDialogTest::f1ShowsNothing() {
    CTovrigDlg dlg;
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    const int windows = QApplication::topLevelWidgets().size();
    dlg.m_btnConnect->setFocus();
    QTest::keyClick(dlg.m_btnConnect, Qt::Key_F1);
    QTest::keyClick(&dlg, Qt::Key_F1);
    QTest::qWait(20);
    QCOMPARE(QApplication::topLevelWidgets().size(), windows);
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    QVERIFY(dlg.isVisible());
}

void ShellDialogTest::minimiseAndClose() {
    CTovrigDlg dlg;
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QTest::mouseClick(dlg.m_btnMinimize, Qt::LeftButton);
    QTRY_VERIFY(dlg.isMinimized());
    dlg.ActivateFromAnotherStart();
    QTRY_VERIFY(!dlg.isMinimized());
    QVERIFY(dlg.isVisible());

    int result = 0;
    QTimer::singleShot(0, &dlg, [&] { QTest::mouseClick(dlg.m_btnClose, Qt::LeftButton); });
    result = dlg.DoModal();
    QCOMPARE(result, CTovrigDlg::IDCANCEL);
    QVERIFY(!dlg.isVisible());
}

void ShellDialogTest::aboutBox() {
    CTovrigDlg dlg;
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));

    // Closed by its button, by Escape and by Enter; modal over the main dialog meanwhile.
    const QList<std::function<void(CAboutDlg*)>> closers = {
        [](CAboutDlg* about) { QTest::mouseClick(about->m_btnClose, Qt::LeftButton); },
        [](CAboutDlg* about) { QTest::keyClick(about, Qt::Key_Escape); },
        [](CAboutDlg* about) { QTest::keyClick(about, Qt::Key_Enter); },
        [](CAboutDlg* about) { QTest::keyClick(about->m_btnClose, Qt::Key_Return); },
    };
    for (const auto& close : closers) {
        bool seen = false;
        WhenModalOpens([&](QWidget* modal) {
            auto* about = qobject_cast<CAboutDlg*>(modal);
            QVERIFY(about != nullptr);
            seen = true;
            QVERIFY(about->isModal());
            QCOMPARE(about->parentWidget(), &dlg);
            QCOMPARE(about->m_title->text(), QStringLiteral("关于"));
            QCOMPARE(about->m_nameVersion->text(), QStringLiteral("Korvane Tovrig，版本 1.0.1"));
            QCOMPARE(about->m_btnClose->size(), QSize(45, 29));
            QCOMPARE(about->m_btnClose->m_bmpNormal.toImage(),
                     dlg.m_btnClose->m_bmpNormal.toImage());
            QCOMPARE(about->m_btnClose->m_bmpHover.toImage(), dlg.m_btnClose->m_bmpHover.toImage());
            QCOMPARE(about->m_btnClose->m_bmpPressed.toImage(),
                     dlg.m_btnClose->m_bmpPressed.toImage());
            QCOMPARE(about->m_btnClose->pos(), QPoint(about->width() - 45 - 1, 1));
            QVERIFY(about->IsCaption(QPoint(10, 30)));
            QVERIFY(!about->IsCaption(QPoint(10, 31)));
            close(about);
        });
        QTest::mouseClick(dlg.m_btnAbout, Qt::LeftButton);  // returns when the box closes
        QVERIFY(seen);
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        QVERIFY(dlg.isVisible());
    }
}

void ShellDialogTest::aboutBoxDragArea() {
    CTovrigDlg dlg;
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    CAboutDlg about(&dlg);
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    about.move(100, 100);
    QTRY_COMPARE(about.pos(), QPoint(100, 100));
    QWindow* window = about.windowHandle();

    // Below the band nothing moves.
    const QPoint body(20, 40);
    QTest::mousePress(window, Qt::LeftButton, {}, body);
    QTest::mouseMove(window, body + QPoint(25, 15));
    QTest::mouseRelease(window, Qt::LeftButton, {}, body + QPoint(25, 15));
    QTest::qWait(20);
    QCOMPARE(about.pos(), QPoint(100, 100));

    // In the band (on the title, which lets the press through) the box follows the mouse.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    const QPoint band(about.m_title->geometry().center());
    QVERIFY(about.IsCaption(band));
    QTest::mousePress(window, Qt::LeftButton, {}, band);
    QTest::mouseMove(window, band + QPoint(25, 15));
    QTRY_COMPARE(about.pos(), QPoint(125, 115));
    QTest::mouseRelease(window, Qt::LeftButton, {}, band);
    about.close();
}

void ShellDialogTest::frameColours() {
    CTovrigDlg dlg;
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    const QImage image = dlg.grab().toImage();
    const int w = dlg.width();
    const int h = dlg.height();
    const QColor frame(24, 131, 215);
    QCOMPARE(image.pixelColor(0, 0), frame);
    QCOMPARE(image.pixelColor(w - 1, h / 2), frame);
    QCOMPARE(image.pixelColor(w / 2, h - 1), frame);
    QCOMPARE(image.pixelColor(0, h / 2), frame);
    const QColor separator(220, 220, 220);
    QCOMPARE(image.pixelColor(w - 30, dlg.m_topSeparatorY), separator);
    QCOMPARE(image.pixelColor(dlg.m_columnSeparatorX, dlg.m_bottomSeparatorY - 20), separator);
    QCOMPARE(image.pixelColor(w - 20, dlg.m_bottomSeparatorY), separator);
    const QColor panel(235, 235, 235);
    QCOMPARE(image.pixelColor(3, dlg.m_topSeparatorY + 80), panel);
    QCOMPARE(image.pixelColor(dlg.m_columnSeparatorX - 1, dlg.m_topSeparatorY + 80), panel);
    QCOMPARE(image.pixelColor(dlg.m_columnSeparatorX + 3, dlg.m_bottomSeparatorY + 3),
             QColor(255, 255, 255));

    // Status text in dark red while it shows an error; the hint follows the execution flag.
    dlg.m_statusError = true;
    dlg.m_statusText->update();
    QTRY_COMPARE(dlg.m_statusText->palette().color(QPalette::Active, QPalette::WindowText),
                 QColor(180, 0, 0));
    dlg.m_statusError = false;
    dlg.m_statusText->update();
    QTRY_COMPARE(dlg.m_statusText->palette().color(QPalette::Active, QPalette::WindowText),
                 QColor(0, 0, 0));
    dlg.m_hint->show();
    QTRY_COMPARE(dlg.m_hint->palette().color(QPalette::Active, QPalette::WindowText),
                 QColor(50, 50, 50));
    dlg.m_executing = true;
    dlg.m_hint->update();
    QTRY_COMPARE(dlg.m_hint->palette().color(QPalette::Active, QPalette::WindowText),
                 QColor(180, 0, 0));
    dlg.m_executing = false;
}

void ShellDialogTest::screenshots() {
    CTovrigDlg dlg;
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QVERIFY(dlg.grab().save(ScreenshotPath(QStringLiteral("main_command_mode.png"))));

    // The close button under the mouse.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), dlg.m_btnClose->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(dlg.m_btnClose, &enter);
    QVERIFY(dlg.m_btnClose->m_hovering);
    QVERIFY(dlg.grab().save(ScreenshotPath(QStringLiteral("main_close_hovered.png"))));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(dlg.m_btnClose, &leave);
    QVERIFY(!dlg.m_btnClose->m_hovering);

    // Real-time mode, as a click on its mode button enters it.
    QTest::mouseClick(dlg.m_btnRealtimeMode, Qt::LeftButton);
    QTest::qWait(20);
    QVERIFY(dlg.grab().save(ScreenshotPath(QStringLiteral("main_realtime_mode.png"))));

    // Larger window.
    QTest::mouseClick(dlg.m_btnCommandMode, Qt::LeftButton);
    dlg.resize(900, 650);
    QTRY_COMPARE(dlg.size(), QSize(900, 650));
    QVERIFY(dlg.grab().save(ScreenshotPath(QStringLiteral("main_command_mode_900x650.png"))));

    CAboutDlg about(&dlg);
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    QVERIFY(about.grab().save(ScreenshotPath(QStringLiteral("about.png"))));
    about.close();
}

QTEST_MAIN(ShellDialogTest)
#include "shell_dialog_test.moc"
