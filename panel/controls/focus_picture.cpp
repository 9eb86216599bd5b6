#include "controls/focus_picture.hpp"

#include <QFocusEvent>
#include <QPainter>

#include "controls/focus_mark.hpp"

CFocusPicture::CFocusPicture(QWidget* parent) : QLabel(parent) {
    // Only Tab gives it the focus: a click leaves the focus where it was, so a key meant for
    // another control or for the dialog never lands here by surprise.
    setFocusPolicy(Qt::TabFocus);
}

void CFocusPicture::paintEvent(QPaintEvent* event) {
    QLabel::paintEvent(event);
    if (hasFocus() && m_focusByKeyboard) {
        QPainter painter(this);
        DrawFocusMark(*this, painter);
    }
}

void CFocusPicture::focusInEvent(QFocusEvent* event) {
    m_focusByKeyboard = event->reason() != Qt::MouseFocusReason;
    QLabel::focusInEvent(event);
}
