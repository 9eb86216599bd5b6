#include "controls/link_label.hpp"

#include <QEvent>

CLinkLabel::CLinkLabel(const QString& linkText, QWidget* parent)
    : QLabel(parent), m_linkText(linkText) {
    setTextFormat(Qt::RichText);
    setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    setOpenExternalLinks(false);
    ApplyText();
}

void CLinkLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::PaletteChange) {
        ApplyText();
    }
}

void CLinkLabel::ApplyText() {
    const QColor colour = isEnabled() ? palette().color(QPalette::Active, QPalette::Link)
                                      : palette().color(QPalette::Disabled, QPalette::WindowText);
    const QString text = QStringLiteral("<a href=\"#\" style=\"color:%1;\">%2</a>")
                             .arg(colour.name(), m_linkText.toHtmlEscaped());
    if (text != this->text()) {
        setText(text);
    }
}
