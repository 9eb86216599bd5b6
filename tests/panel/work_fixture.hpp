#pragma once

// Helpers for the tests that drive the real main dialog against the simulated chassis.

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "dialog_items.hpp"
#include "korvane/sim/simulator.hpp"
#include "korvane/zq4.hpp"
#include "korvane/zq4_flat.h"
#include "main_dialog/tovrig_dlg.hpp"

namespace work {

using namespace items;

// A dialog, shown and active.
inline std::unique_ptr<CTovrigDlg> ShowDialog() {
    auto dlg = std::make_unique<CTovrigDlg>();
    dlg->show();
    dlg->activateWindow();
    (void)QTest::qWaitForWindowExposed(dlg.get());
    return dlg;
}

// Opens the port box's list, which refills it, and closes it again.
inline void OpenPortList(CTovrigDlg& dlg) {
    QPointer<QWidget> had = QApplication::focusWidget();
    PortBox(dlg)->setFocus();
    QTest::keyClick(PortBox(dlg), Qt::Key_F4);
    PortBox(dlg)->hidePopup();
    dlg.activateWindow();
    if (had != nullptr) {
        had->setFocus();
    } else {
        PortBox(dlg)->clearFocus();
    }
}

// Selects the port box item with this text (refilling the list first, as opening it does).
inline bool PickPort(CTovrigDlg& dlg, const QString& text) {
    OpenPortList(dlg);
    const int index = PortBox(dlg)->findText(text);
    if (index < 0) {
        return false;
    }
    PortBox(dlg)->setCurrentIndex(index);
    return true;
}

// Types a port name into the editable form of the port box.
inline void TypePort(CTovrigDlg& dlg, const QString& text) {
    PortBox(dlg)->setCurrentIndex(PortBox(dlg)->count() - 1);
    PortBox(dlg)->setEditText(text);
}

inline bool ConnectTo(CTovrigDlg& dlg, const std::string& port) {
    if (!PickPort(dlg, QString::fromStdString(port))) {
        return false;
    }
    ConnectButton(dlg)->click();
    return QTest::qWaitFor([&] { return dlg.Connection().IsConnected(); }, 5000) &&
           QTest::qWaitFor([&] { return ConnectButton(dlg)->isEnabled(); }, 5000);
}

inline bool Disconnect(CTovrigDlg& dlg) {
    if (!dlg.Connection().IsConnected()) {
        return true;
    }
    ConnectButton(dlg)->click();
    return QTest::qWaitFor(
        [&] { return !dlg.Connection().IsConnected() && ConnectButton(dlg)->isEnabled(); }, 5000);
}

// Unlocks through the status icon once the first ticks show the chassis locked.
inline bool Unlock(CTovrigDlg& dlg) {
    if (!QTest::qWaitFor([&] { return dlg.StatusState() == 2; }, 3000)) {
        return false;
    }
    QTest::mouseClick(StatusIcon(dlg), Qt::LeftButton);
    return QTest::qWaitFor([&] { return dlg.StatusState() == 3; }, 3000);
}

// The widget a key goes to: the focused control of the dialog, else the dialog.
inline QWidget* KeyTarget(CTovrigDlg& dlg) {
    QWidget* focus = QApplication::focusWidget();
    if (focus != nullptr && (focus == &dlg || dlg.isAncestorOf(focus))) {
        return focus;
    }
    return &dlg;
}

inline void PressKey(CTovrigDlg& dlg, Qt::Key key) {
    QTest::keyPress(KeyTarget(dlg), key);
}
inline void ReleaseKey(CTovrigDlg& dlg, Qt::Key key) {
    QTest::keyRelease(KeyTarget(dlg), key);
}

// Mouse events on the dialog's own surface, delivered as the window system would.
inline void SendMouse(QWidget* widget, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(pos), widget->mapToGlobal(QPointF(pos)), button, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

inline bool Near(double a, double b, double tolerance) {
    return std::abs(a - b) <= tolerance;
}

inline bool Standing(const korvane::sim::simulator& sim) {
    const auto w = sim.wheel_speeds();
    return std::abs(w[0]) < 0.05 && std::abs(w[1]) < 0.05;
}

inline bool Moving(const korvane::sim::simulator& sim) {
    const auto w = sim.wheel_speeds();
    return std::abs(w[0]) > 0.3 || std::abs(w[1]) > 0.3;
}

inline void SaveScreenshot(QWidget& widget, const QString& name) {
    const QString dir = QStringLiteral(TOVRIG_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    widget.grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

}  // namespace work
