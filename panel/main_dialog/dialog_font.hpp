#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QRect>
#include <QString>

// The font of the panel's dialogs: 9 points in a family with Chinese glyphs.
inline QFont DialogFont() {
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPointSize(9);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

// Dialog units of a font: the x base is the average width of the Latin letters, the y base the
// character height; one x unit is a quarter of the x base, one y unit an eighth of the y base.
struct CDialogUnits {
    int baseX = 0;
    int baseY = 0;

    static CDialogUnits Of(const QFontMetrics& metrics) {
        const int extent = metrics.horizontalAdvance(
            QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
        return {(extent / 26 + 1) / 2, metrics.height()};
    }

    // a * b / c, rounded half away from zero.
    static int MulDiv(int a, int b, int c) {
        const long long p = static_cast<long long>(a) * b;
        return static_cast<int>(p >= 0 ? (p + c / 2) / c : (p - c / 2) / c);
    }

    // A template rectangle (x, y, width, height in dialog units) in pixels.
    QRect Map(int x, int y, int w, int h) const {
        const int left = MulDiv(x, baseX, 4);
        const int top = MulDiv(y, baseY, 8);
        const int right = MulDiv(x + w, baseX, 4);
        const int bottom = MulDiv(y + h, baseY, 8);
        return {left, top, right - left, bottom - top};
    }
};
