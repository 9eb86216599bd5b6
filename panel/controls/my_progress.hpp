#pragma once

#include <QBrush>
#include <QColor>
#include <QProgressBar>

// A progress bar painted as two flat colours: the filled part from the left, the rest as
// ground. Range and position are the progress bar's own.
class CMyProgress : public QProgressBar {
    Q_OBJECT

  public:
    explicit CMyProgress(QWidget* parent = nullptr);

    // Width of the filled part for a bar `width` pixels wide.
    static int FilledWidth(int width, int lower, int upper, int position);

    QBrush m_brushBar{QColor(6, 176, 37)};
    QBrush m_brushBack{QColor(230, 230, 230)};

  protected:
    void paintEvent(QPaintEvent* event) override;
};
