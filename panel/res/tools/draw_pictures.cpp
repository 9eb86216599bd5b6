// Draws every picture of the panel and writes it as <id>.png into one folder.
//
//   tovrig-draw-pictures <output folder>
//
// Each picture is drawn at its exact pixel size with antialiasing. Pictures with a ground are
// filled with it first, and the drawing keeps clear of the outermost pixels so the ground stays
// exact along the whole border: the window frame and the mode column rely on that. The program
// checks this for every picture and fails instead of writing a picture that breaks it.

#include <QColor>
#include <QDir>
#include <QFont>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QString>
#include <QTransform>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <numbers>
#include <optional>
#include <vector>

namespace {

// One palette for all pictures.
const QColor kInk(20, 20, 20);      // "black" symbols, captions and lettering
const QColor kRed(218, 37, 47);     // direction pictures, error mark
const QColor kGreen(6, 176, 37);    // connected, unlocked (the progress bar's green)
const QColor kBrand(24, 131, 215);  // the window frame's blue: chassis mark, selection accent
const QColor kWhite(255, 255, 255);

// Grounds of the caption buttons, mode buttons and highlighted lock icons.
const QColor kCloseHover(232, 17, 35);
const QColor kClosePressed(227, 101, 113);
const QColor kButtonHover(199, 202, 207);
const QColor kButtonPressed(178, 180, 184);
const QColor kModeNormal(235, 235, 235);
const QColor kModeHover(245, 245, 245);
const QColor kLockedHover(241, 241, 241);
const QColor kUnlockedHover(245, 245, 245);

// Stroke widths, one per picture family: caption glyphs, status icons, direction pictures.
// Diagonals and curves are drawn a little heavier than the strokes that sit on the pixel grid,
// so that after antialiasing both look equally strong.
constexpr double kCaptionStroke = 1.0;
constexpr double kCaptionDiagonal = 1.1;
constexpr double kStatusStroke = 2.0;
constexpr double kStatusCurve = 2.5;
constexpr double kDirectionStroke = 10.0;

const QString kCjkFamily = QStringLiteral("Noto Sans CJK SC");

struct Picture {
    int id;
    QSize size;
    std::optional<QColor> ground;  // none: transparent (the icon)
    std::function<void(QPainter&)> draw;
};

void Fail(const QString& message) {
    std::fprintf(stderr, "tovrig-draw-pictures: %s\n", qPrintable(message));
    std::exit(1);
}

QFont CjkFont(double pixelSize, QFont::Weight weight) {
    QFont font(kCjkFamily);
    font.setPixelSize(static_cast<int>(pixelSize));
    font.setWeight(weight);
    font.setHintingPreference(QFont::PreferFullHinting);
    font.setStyleStrategy(QFont::PreferAntialias);
    if (QFontInfo(font).family() != kCjkFamily) {
        Fail(QStringLiteral("font \"%1\" is not installed (package fonts-noto-cjk)")
                 .arg(kCjkFamily));
    }
    return font;
}

QPainterPath Stroked(const QPainterPath& path, double width, Qt::PenCapStyle cap,
                     Qt::PenJoinStyle join = Qt::RoundJoin) {
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(cap);
    stroker.setJoinStyle(join);
    return stroker.createStroke(path).simplified();
}

QPainterPath RoundedRect(const QRectF& rect, double radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

QPainterPath Rotated(const QPainterPath& path, QPointF centre, double degrees) {
    QTransform t;
    t.translate(centre.x(), centre.y());
    t.rotate(degrees);
    t.translate(-centre.x(), -centre.y());
    return t.map(path);
}

// ---------------------------------------------------------------------------------------------
// Chassis mark: the ZQ4 seen from above, front up: a triangular frame on three wheels, the
// steered wheel at the front (turned a little) and the two drive wheels at the rear. Drawn in
// a 100 x 100 design box mapped onto `box`; returned as one filled shape, so it can be painted
// in any colour on any ground.
QPainterPath ChassisMark(const QRectF& box) {
    const QPointF front(50, 20);
    const QPointF rearLeft(12, 72);
    const QPointF rearRight(88, 72);

    const auto wheel = [](QPointF centre, double w, double h, double degrees) {
        return Rotated(RoundedRect(QRectF(centre.x() - w / 2, centre.y() - h / 2, w, h), w / 2),
                       centre, degrees);
    };
    const QPainterPath wheels = wheel(front, 14, 32, -14)
                                    .united(wheel(rearLeft, 14, 34, 0))
                                    .united(wheel(rearRight, 14, 34, 0));

    // The frame: a triangle from wheel to wheel, with a hub in its middle.
    QPainterPath frame;
    frame.moveTo(front);
    frame.lineTo(rearRight);
    frame.lineTo(rearLeft);
    frame.closeSubpath();
    QPainterPath mark = Stroked(frame, 9, Qt::FlatCap, Qt::RoundJoin);
    mark = mark.subtracted(Stroked(wheels, 8, Qt::RoundCap, Qt::RoundJoin)).united(wheels);
    QPainterPath hub;
    hub.addEllipse(QPointF(50, 54), 7, 7);
    mark = mark.united(hub);

    QTransform t;
    t.translate(box.left(), box.top());
    t.scale(box.width() / 100.0, box.height() / 100.0);
    return t.map(mark.simplified());
}

// ---------------------------------------------------------------------------------------------
// 128: application icon, 128 x 128 with alpha.
void DrawAppIcon(QPainter& p) {
    const QRectF tile(6, 6, 116, 116);
    const double radius = 26;

    // A soft shadow under the tile: layers shrinking towards it and darkening, 2 pixels down.
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 6; ++i) {
        const double grow = (6 - i) * 0.5;
        p.setBrush(QColor(0, 0, 0, 6 + 3 * i));
        p.drawRoundedRect(tile.adjusted(-grow, -grow + 2, grow, grow + 2), radius + grow,
                          radius + grow);
    }

    QLinearGradient ground(tile.topLeft(), tile.bottomLeft());
    ground.setColorAt(0.0, QColor(52, 156, 234));
    ground.setColorAt(1.0, QColor(16, 108, 190));
    p.setBrush(ground);
    p.drawRoundedRect(tile, radius, radius);

    // A faint light edge sets the tile off from dark task bars.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 255, 255, 50), 1.5));
    p.drawRoundedRect(tile.adjusted(0.75, 0.75, -0.75, -0.75), radius - 0.75, radius - 0.75);

    p.setPen(Qt::NoPen);
    p.setBrush(kWhite);
    p.drawPath(ChassisMark(QRectF(20, 22, 88, 90)));
}

// ---------------------------------------------------------------------------------------------
// Caption buttons, 45 x 29: glyphs about ten pixels across, centred, one pixel thick.
void DrawCross(QPainter& p, const QColor& colour) {
    p.setPen(QPen(colour, kCaptionDiagonal, Qt::SolidLine, Qt::FlatCap));
    const QRectF box(17.5, 9.5, 10, 10);
    p.drawLine(box.topLeft(), box.bottomRight());
    p.drawLine(box.topRight(), box.bottomLeft());
}

void DrawDash(QPainter& p, const QColor& colour) {
    p.fillRect(QRectF(17, 14, 11, kCaptionStroke), colour);
}

void DrawDots(QPainter& p, const QColor& colour) {
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    for (const double x : {17.5, 22.5, 27.5}) {
        p.drawEllipse(QPointF(x, 14.5), 1.25, 1.25);
    }
}

// ---------------------------------------------------------------------------------------------
// 132: logo banner, 362 x 50, on white.
void DrawLogo(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(kBrand);
    p.drawPath(ChassisMark(QRectF(10, 7, 34, 36)));

    QFont font = CjkFont(30, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    p.setFont(font);
    p.setPen(kInk);
    const QFontMetricsF metrics(font);
    // Centre the cap height of the lettering on the mark.
    const double capHeight = metrics.capHeight();
    const double baseline = std::round(25 + capHeight / 2);
    p.drawText(QPointF(54, baseline), QStringLiteral("Tovrig"));
}

// ---------------------------------------------------------------------------------------------
// Direction pictures, 80 x 120, red on white. Arrows are a stroked path ending in a head.
constexpr double kHeadLength = 22;
constexpr double kHeadWidth = 30;

// Head whose base is centred on `base` and whose tip is at `tip`. The base runs along the unit
// vector `across`, by default square to the head's axis.
QPainterPath ArrowHead(QPointF base, QPointF tip, std::optional<QPointF> across = std::nullopt) {
    const QPointF d = tip - base;
    const double length = std::hypot(d.x(), d.y());
    const QPointF n = across ? *across : QPointF(-d.y() / length, d.x() / length);
    QPainterPath head;
    head.moveTo(tip);
    head.lineTo(base + n * (kHeadWidth / 2));
    head.lineTo(base - n * (kHeadWidth / 2));
    head.closeSubpath();
    // Soften the three corners a little, as the shaft's round tail is soft.
    return head.united(Stroked(head, 2.0, Qt::RoundCap, Qt::RoundJoin));
}

void FillRed(QPainter& p, const QPainterPath& path) {
    p.setPen(Qt::NoPen);
    p.setBrush(kRed);
    p.drawPath(path);
}

// 149 forward arrow (150 is its mirror image).
void DrawStraightArrow(QPainter& p) {
    const double x = 40;
    const double tipY = 14;
    const double baseY = tipY + kHeadLength;
    QPainterPath shaft;
    shaft.moveTo(x, 101);
    shaft.lineTo(x, baseY + 1);
    FillRed(p, Stroked(shaft, kDirectionStroke, Qt::RoundCap)
                   .united(ArrowHead(QPointF(x, baseY), QPointF(x, tipY))));
}

// 151 forward-left arc (152 to 154 are its mirror images): up, then a quarter turn to the left.
void DrawArcArrow(QPainter& p) {
    const double x = 60;       // shaft
    const double radius = 22;  // of the turn
    const double turnY = 53;   // where the straight part ends
    const double endY = turnY - radius;
    QPainterPath shaft;
    shaft.moveTo(x, 99);
    shaft.lineTo(x, turnY);
    shaft.arcTo(QRectF(x - 2 * radius, turnY - radius, 2 * radius, 2 * radius), 0, 90);
    shaft.lineTo(x - radius - 1, endY);
    const QPointF base(x - radius, endY);
    FillRed(p, Stroked(shaft, kDirectionStroke, Qt::RoundCap)
                   .united(ArrowHead(base, base - QPointF(kHeadLength, 0))));
}

// 155 counter-clockwise circle (156 is its mirror image), round the pivot the chassis turns on.
void DrawCircleArrow(QPainter& p) {
    const QPointF c(40, 60);
    const double radius = 27;
    const QRectF circle(c.x() - radius, c.y() - radius, 2 * radius, 2 * radius);
    const double startDeg = 70;
    const double endDeg = startDeg + 240;  // where the head's base sits
    const auto onCircle = [&](double deg) {
        const double a = deg * std::numbers::pi / 180;
        return c + QPointF(radius * std::cos(a), -radius * std::sin(a));
    };
    const double headDeg = kHeadLength / radius * 180 / std::numbers::pi;
    // The head's base lies along the radius, across the arc's end, and its tip sits
    // on the circle one head length on, so the head follows the turn.
    QPainterPath arc;
    arc.arcMoveTo(circle, startDeg);
    arc.arcTo(circle, startDeg, endDeg - startDeg);
    const QPointF base = onCircle(endDeg);
    const QPointF radial = (base - c) / radius;
    QPainterPath pivot;
    pivot.addEllipse(c, 5, 5);
    FillRed(p, Stroked(arc, kDirectionStroke, Qt::RoundCap)
                   .united(ArrowHead(base, onCircle(endDeg + headDeg), radial))
                   .united(pivot));
}

// 157 pause bars.
void DrawPause(QPainter& p) {
    QPainterPath bars;
    bars.addRoundedRect(QRectF(24, 36, 12, 48), 2.5, 2.5);
    bars.addRoundedRect(QRectF(44, 36, 12, 48), 2.5, 2.5);
    FillRed(p, bars);
}

// 158 stop square.
void DrawStop(QPainter& p) {
    QPainterPath square;
    square.addRoundedRect(QRectF(17, 37, 46, 46), 5, 5);
    FillRed(p, square);
}

// Draws `draw` mirrored left to right and/or top to bottom inside a w x h picture.
std::function<void(QPainter&)> Mirrored(std::function<void(QPainter&)> draw, int w, int h,
                                        bool leftRight, bool topBottom) {
    return [=](QPainter& p) {
        p.save();
        p.translate(leftRight ? w : 0, topBottom ? h : 0);
        p.scale(leftRight ? -1 : 1, topBottom ? -1 : 1);
        draw(p);
        p.restore();
    };
}

// ---------------------------------------------------------------------------------------------
// Status icons, 32 x 32.

// A small network: one node above, two below, joined by a bus. Straight strokes sit on the
// pixel grid. Cut, the link from the upper node to the bus is replaced by a cross.
void DrawNetwork(QPainter& p, const QColor& colour, bool cut) {
    QPainterPath net;
    net.setFillRule(Qt::WindingFill);
    net.addRoundedRect(QRectF(11, 2, 10, 7), 1.5, 1.5);  // upper node
    if (cut) {
        net.addRect(QRectF(6, 15, 5, kStatusStroke));  // the bus, in two halves
        net.addRect(QRectF(21, 15, 5, kStatusStroke));
    } else {
        net.addRect(QRectF(15, 9, kStatusStroke, 7));   // link
        net.addRect(QRectF(6, 15, 20, kStatusStroke));  // bus
    }
    net.addRect(QRectF(6, 15, kStatusStroke, 6));  // legs
    net.addRect(QRectF(24, 15, kStatusStroke, 6));
    net.addRoundedRect(QRectF(2, 21, 10, 8), 1.5, 1.5);  // lower nodes
    net.addRoundedRect(QRectF(20, 21, 10, 8), 1.5, 1.5);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPath(net.simplified());
    if (cut) {
        p.setPen(QPen(colour, kStatusStroke, Qt::SolidLine, Qt::RoundCap));
        const QRectF box(13.5, 13.5, 5, 5);  // short diagonals: round caps make them heavy enough
        p.drawLine(box.topLeft(), box.bottomRight());
        p.drawLine(box.topRight(), box.bottomLeft());
    }
}

void DrawPadlock(QPainter& p, const QColor& colour, bool open) {
    const QRectF bodyRect(7, 16, 18, 13);
    QPainterPath body = RoundedRect(bodyRect, 2.5);
    // Keyhole.
    QPainterPath keyhole;
    keyhole.setFillRule(Qt::WindingFill);
    keyhole.addEllipse(QPointF(16, 21.5), 2.0, 2.0);
    keyhole.addRoundedRect(QRectF(15, 22, 2, 3.5), 0.8, 0.8);
    body = body.subtracted(keyhole.simplified());

    // Shackle: a U of two legs under a half circle; open, it is lifted and its left leg is free.
    const double half = 5;  // half the distance between the legs' centres
    const double lift = open ? 3.5 : 0;
    const double topY = bodyRect.top() - half - lift;  // where the bend begins
    const double rightEnd = bodyRect.top() + 1;
    const double leftEnd = open ? topY + 3 : rightEnd;
    QPainterPath shackle;
    shackle.moveTo(16 - half, leftEnd);
    shackle.lineTo(16 - half, topY);
    shackle.arcTo(QRectF(16 - half, topY - half, 2 * half, 2 * half), 180, -180);
    shackle.lineTo(16 + half, rightEnd);

    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPath(body.united(Stroked(shackle, kStatusCurve, Qt::FlatCap)));
}

// 163: exclamation mark in a circle.
void DrawError(QPainter& p) {
    QPainterPath ring;
    ring.addEllipse(QPointF(16, 16), 13.5, 13.5);
    QPainterPath inner;
    inner.addEllipse(QPointF(16, 16), 13.5 - kStatusCurve, 13.5 - kStatusCurve);
    QPainterPath mark = ring.subtracted(inner);
    mark.addRoundedRect(QRectF(14.5, 8, 3, 11), 1.5, 1.5);
    mark.addEllipse(QPointF(16, 22.75), 1.75, 1.75);
    p.setPen(Qt::NoPen);
    p.setBrush(kRed);
    p.drawPath(mark);
}

// ---------------------------------------------------------------------------------------------
// Mode buttons, 105 x 34: the caption in black, centred; the selected button carries a short
// accent bar at its left.
void DrawModeButton(QPainter& p, const QString& caption, bool selected) {
    if (selected) {
        p.setPen(Qt::NoPen);
        p.setBrush(kBrand);
        p.drawRoundedRect(QRectF(5, 10, 3, 14), 1.5, 1.5);
    }
    const QFont font = CjkFont(13, QFont::Normal);
    p.setFont(font);
    p.setPen(kInk);
    const QFontMetricsF metrics(font);
    const QRectF ink = metrics.tightBoundingRect(caption);
    const double x = std::round((105 - metrics.horizontalAdvance(caption)) / 2);
    const double baseline = std::round((34 - ink.height()) / 2 - ink.top());
    p.drawText(QPointF(x, baseline), caption);
}

// ---------------------------------------------------------------------------------------------

std::vector<Picture> AllPictures() {
    const QSize caption(45, 29);
    const QSize direction(80, 120);
    const QSize status(32, 32);
    const QSize mode(105, 34);
    const QString command = QStringLiteral("指令控制模式");
    const QString realtime = QStringLiteral("实时控制模式");

    return {
        {128, QSize(128, 128), std::nullopt, DrawAppIcon},

        {129, caption, kClosePressed, [](QPainter& p) { DrawCross(p, kWhite); }},
        {130, caption, kWhite, [](QPainter& p) { DrawCross(p, kInk); }},
        {131, caption, kCloseHover, [](QPainter& p) { DrawCross(p, kWhite); }},
        {136, caption, kWhite, [](QPainter& p) { DrawDash(p, kInk); }},
        {137, caption, kButtonHover, [](QPainter& p) { DrawDash(p, kInk); }},
        {138, caption, kButtonPressed, [](QPainter& p) { DrawDash(p, kInk); }},
        {143, caption, kButtonPressed, [](QPainter& p) { DrawDots(p, kInk); }},
        {144, caption, kWhite, [](QPainter& p) { DrawDots(p, kInk); }},
        {145, caption, kButtonHover, [](QPainter& p) { DrawDots(p, kInk); }},

        {132, QSize(362, 50), kWhite, DrawLogo},

        {149, direction, kWhite, DrawStraightArrow},
        {150, direction, kWhite, Mirrored(DrawStraightArrow, 80, 120, false, true)},
        {151, direction, kWhite, DrawArcArrow},
        {152, direction, kWhite, Mirrored(DrawArcArrow, 80, 120, true, false)},
        {153, direction, kWhite, Mirrored(DrawArcArrow, 80, 120, false, true)},
        {154, direction, kWhite, Mirrored(DrawArcArrow, 80, 120, true, true)},
        {155, direction, kWhite, DrawCircleArrow},
        {156, direction, kWhite, Mirrored(DrawCircleArrow, 80, 120, true, false)},
        {157, direction, kWhite, DrawPause},
        {158, direction, kWhite, DrawStop},

        {159, status, kWhite, [](QPainter& p) { DrawNetwork(p, kInk, true); }},
        {160, status, kWhite, [](QPainter& p) { DrawNetwork(p, kGreen, false); }},
        {161, status, kWhite, [](QPainter& p) { DrawPadlock(p, kInk, false); }},
        {162, status, kWhite, [](QPainter& p) { DrawPadlock(p, kGreen, true); }},
        {163, status, kWhite, DrawError},
        {164, status, kLockedHover, [](QPainter& p) { DrawPadlock(p, kInk, false); }},
        {165, status, kUnlockedHover, [](QPainter& p) { DrawPadlock(p, kGreen, true); }},

        {170, mode, kWhite, [=](QPainter& p) { DrawModeButton(p, command, true); }},
        {171, mode, kModeNormal, [=](QPainter& p) { DrawModeButton(p, command, false); }},
        {172, mode, kModeHover, [=](QPainter& p) { DrawModeButton(p, command, false); }},
        {173, mode, kWhite, [=](QPainter& p) { DrawModeButton(p, realtime, true); }},
        {174, mode, kModeNormal, [=](QPainter& p) { DrawModeButton(p, realtime, false); }},
        {175, mode, kModeHover, [=](QPainter& p) { DrawModeButton(p, realtime, false); }},
    };
}

// True when every pixel of the outermost ring is exactly `ground`.
bool BorderIsGround(const QImage& image, const QColor& ground) {
    const QRgb want = ground.rgb();
    const int w = image.width();
    const int h = image.height();
    for (int x = 0; x < w; ++x) {
        if (image.pixel(x, 0) != want || image.pixel(x, h - 1) != want) return false;
    }
    for (int y = 0; y < h; ++y) {
        if (image.pixel(0, y) != want || image.pixel(w - 1, y) != want) return false;
    }
    return true;
}

QImage Render(const Picture& picture) {
    QImage image(picture.size,
                 picture.ground ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    image.fill(picture.ground ? *picture.ground : QColor(Qt::transparent));
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        picture.draw(p);
    }
    if (picture.ground && !BorderIsGround(image, *picture.ground)) {
        Fail(QStringLiteral("picture %1 draws over its border").arg(picture.id));
    }
    return picture.ground ? image.convertToFormat(QImage::Format_RGB888)
                          : image.convertToFormat(QImage::Format_ARGB32);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        Fail(QStringLiteral("usage: tovrig-draw-pictures <output folder>"));
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!out.exists()) {
        Fail(QStringLiteral("no folder %1").arg(out.path()));
    }
    for (const Picture& picture : AllPictures()) {
        const QString path = out.filePath(QStringLiteral("%1.png").arg(picture.id));
        if (!Render(picture).save(path, "PNG")) {
            Fail(QStringLiteral("can't write %1").arg(path));
        }
    }
    return 0;
}
