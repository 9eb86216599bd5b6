#pragma once

#include <QAbstractButton>
#include <QPixmap>

// A push button drawn entirely from pictures: normal, hovered, pressed (also while selected)
// and disabled (always the normal picture). Its text is never drawn; it takes the size of its
// normal picture.
class CMyButton : public QAbstractButton {
    Q_OBJECT

  public:
    explicit CMyButton(QWidget* parent = nullptr);

    // Loads the pictures (hover and pressed may be 0), clears the hover state and resizes the
    // button to the normal picture, keeping its top-left corner.
    void SetBitmaps(int normal, int hover = 0, int pressed = 0);
    // Latched selected look, set by the owner; redraws.
    void SetSelected(bool selected);
    bool IsSelected() const { return m_selected; }
    // The picture the button draws in its present state.
    const QPixmap& CurrentPicture() const;

    QSize sizeHint() const override;

    bool IsHovering() const { return m_hovering; }
    const QPixmap& NormalPicture() const { return m_bmpNormal; }
    const QPixmap& HoverPicture() const { return m_bmpHover; }
    const QPixmap& PressedPicture() const { return m_bmpPressed; }

    bool m_hovering = false;
    QPixmap m_bmpNormal;
    QPixmap m_bmpHover;
    QPixmap m_bmpPressed;
    QPixmap m_bmpDisabled;
    int m_imageWidth = 0;
    int m_imageHeight = 0;
    bool m_selected = false;

  private:
    bool m_focusByKeyboard = false;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
};
