// The dialog's pre-filter: every input event aimed at the dialog or one of its controls passes
// here before its target sees it. Enter and Escape never reach a control, so they never close or
// trigger anything by themselves.

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>

#include "main_dialog/tovrig_dlg.hpp"

namespace {

bool IsEnterOrEscape(const QEvent* event) {
    const auto* key = static_cast<const QKeyEvent*>(event);
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
           key->key() == Qt::Key_Escape;
}

}  // namespace

bool CTovrigDlg::IsOwnWidget(QObject* object) const {
    auto* widget = qobject_cast<QWidget*>(object);
    return widget != nullptr && (widget == this || isAncestorOf(widget));
}

bool CTovrigDlg::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::Paint:
            // The colour answer for the statics whose colour follows the state.
            if (watched == m_statusText || watched == m_hint) {
                ApplyControlColour(static_cast<QWidget*>(watched));
            }
            return false;
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            if (!IsOwnWidget(watched)) {
                return false;
            }
            // A key a control ignores travels on to its parents; the filter takes it once, at
            // the control that has the focus.
            QWidget* first = QApplication::focusWidget();
            if (first == nullptr || !IsOwnWidget(first)) {
                first = this;
            }
            if (watched != first) {
                return IsEnterOrEscape(event);
            }
            if (PreTranslateInput(watched, event)) {
                return true;
            }
            return IsEnterOrEscape(event);
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Enter:
        case QEvent::Leave:
            if (!IsOwnWidget(watched)) {
                return false;
            }
            return PreTranslateInput(watched, event);
        default:
            return false;
    }
}
