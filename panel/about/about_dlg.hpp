#pragma once

#include <QBrush>
#include <QColor>
#include <QDialog>
#include <QRect>

#include "controls/caption_drag.hpp"

class CMyButton;
class QLabel;

// The About box: program name, version, maker and web address, in its own self-drawn frame
// with a white band, a drag area and a close button. Run modally over the main dialog; Enter,
// Escape and the close button end it.
class CAboutDlg : public QDialog {
    Q_OBJECT

  public:
    // The version shown (the project's, from CMake), and the maker's web address the link
    // opens.
    static constexpr const char* kVersion = TOVRIG_VERSION;
    static constexpr const char* kMakerAddress = "https://korvane.example.com/tovrig";

    explicit CAboutDlg(QWidget* parent = nullptr);

    QRect MapDialogRect(int x, int y, int w, int h) const;
    // The drag area: the band at the top.
    bool IsCaption(QPoint client) const { return client.y() <= 30; }
    // Places the box in the middle of `owner`.
    void CentreOn(const QWidget* owner);

    CMyButton* m_btnClose = nullptr;  // 1000
    QLabel* m_title = nullptr;        // 1113
    QLabel* m_link = nullptr;         // 1106
    QLabel* m_nameVersion = nullptr;
    QLabel* m_maker = nullptr;
    QLabel* m_icon = nullptr;
    QBrush m_brushBack{QColor(245, 245, 245)};

  protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    void OnInitDialog();

    int m_baseUnitX = 0;
    int m_baseUnitY = 0;
    CCaptionDrag m_drag;
};
