#pragma once

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QWidget>

// The focus mark the dialog's picture-drawn controls show once the keyboard moved the focus to
// them: the style's dotted focus frame, 2 px inside the control.
inline void DrawFocusMark(QWidget& widget, QPainter& painter) {
    QStyleOptionFocusRect option;
    option.initFrom(&widget);
    option.rect = widget.rect().adjusted(2, 2, -2, -2);
    option.state |= QStyle::State_HasFocus | QStyle::State_KeyboardFocusChange;
    widget.style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, &widget);
}
