// TEMPORARY definitions of the behaviour entry points that the shell calls.
//
// To whoever writes connection.cpp, status_panel.cpp, command_mode.cpp, execution.cpp and
// joystick.cpp: when you define one of these functions in your file, delete its stub here (and
// this file once it is empty). Only the shell's build needs them until then.

#include <QPixmap>

#include "main_dialog/tovrig_dlg.hpp"

void CTovrigDlg::ConnectBehaviour() {}

void CTovrigDlg::OnActionTypeChanged() {}

void CTovrigDlg::DrawPad(QPixmap&, QPoint) {}

bool CTovrigDlg::PreTranslateInput(QObject*, QEvent*) {
    return false;
}

void CTovrigDlg::OnLButtonDown(QPoint) {}

void CTovrigDlg::OnMouseMove(QPoint) {}

void CTovrigDlg::OnLButtonUp(QPoint) {}

void CTovrigDlg::JoinWorkers() {}
