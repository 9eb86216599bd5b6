#pragma once

#include <QLabel>

// A picture the keyboard can reach: a Tab stop (a click does not take the focus) that shows the
// focus mark of the picture buttons while the keyboard has given it the focus. What a key does to
// it is up to its owner.
class CFocusPicture : public QLabel {
    Q_OBJECT

  public:
    explicit CFocusPicture(QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

  private:
    bool m_focusByKeyboard = false;
};
