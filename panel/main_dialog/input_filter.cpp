// The dialog's pre-filter: every input event aimed at the dialog or one of its controls passes
// here before its target sees it. Enter and Escape never reach a control, so they never close or
// trigger anything by themselves. In the panel's other windows (the path window, the About box,
// the file dialogs) it takes the command keys only: Escape stops, Space pauses or resumes.

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "main_dialog/tovrig_dlg.hpp"

namespace {

bool IsEnterOrEscape(const QEvent* event) {
    const auto* key = static_cast<const QKeyEvent*>(event);
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
           key->key() == Qt::Key_Escape;
}

// Whether Space means something of its own to the widget: typing a space, pressing a button.
bool TakesSpace(const QWidget* widget) {
    if (qobject_cast<const QLineEdit*>(widget) != nullptr ||
        qobject_cast<const QAbstractSpinBox*>(widget) != nullptr ||
        qobject_cast<const QTextEdit*>(widget) != nullptr ||
        qobject_cast<const QPlainTextEdit*>(widget) != nullptr ||
        qobject_cast<const QAbstractButton*>(widget) != nullptr) {
        return true;
    }
    const auto* box = qobject_cast<const QComboBox*>(widget);
    return box != nullptr && box->isEditable();
}

}  // namespace

bool CTovrigDlg::PreTranslateOtherWindowKey(QObject* target, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(target);
    if (widget == nullptr || event->type() != QEvent::KeyPress) {
        return false;
    }
    // Taken once, at the widget with the focus (the window itself when none of its widgets has
    // it), not again as the key travels on to the parents.
    QWidget* first = QApplication::focusWidget();
    if (first == nullptr || first->window() != widget->window()) {
        first = widget->window();
    }
    if (widget != first) {
        return false;
    }
    const auto* key = static_cast<const QKeyEvent*>(event);
    switch (key->key()) {
        case Qt::Key_Escape:
            // The window still gets the key: a dialog closes as it would.
            OnStop();
            return false;
        case Qt::Key_Space:
            if (key->isAutoRepeat() || TakesSpace(widget) || m_controlMode != 0 ||
                !m_execution.IsExecuting()) {
                return false;
            }
            OnExecuteClicked();
            return true;
        default:
            return false;
    }
}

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
                return PreTranslateOtherWindowKey(watched, event);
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
