#include "path_view/path_view.hpp"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "korvane/path/plot.hpp"

namespace {

const QColor kGrid(225, 225, 225);
const QColor kAxis(150, 150, 150);
const QColor kLabel(90, 90, 90);
const QColor kPath(24, 131, 215);
const QColor kStart(6, 176, 37);
const QColor kChassis(253, 99, 71);
constexpr int kMargin = 30;

// Grid lines lie at least this far apart.
constexpr double kGridPixels = 60;

// The footprint's corners at a pose: from the drive axle forward to the steered wheel.
std::array<QPointF, 4> Footprint(const PathSample& p) {
    const double c = std::cos(p.theta);
    const double s = std::sin(p.theta);
    const auto at = [&](double along, double across) {
        return QPointF(p.x + along * c - across * s, p.y + along * s + across * c);
    };
    const double half = CPathView::kWidth / 2;
    return {at(0, half), at(CPathView::kLength, half), at(CPathView::kLength, -half), at(0, -half)};
}

}  // namespace

CPathView::CPathView(QWidget* parent) : QWidget(parent) {
    setMinimumSize(200, 160);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    m_segments.emplace_back();
}

void CPathView::AddSample(const PathSample& sample) {
    for (auto segment = m_segments.rbegin(); segment != m_segments.rend(); ++segment) {
        if (!segment->empty()) {
            if (segment->back().time == sample.time) {
                return;
            }
            break;
        }
    }
    m_segments.back().push_back(sample);
    update();
}

void CPathView::StartSegment() {
    if (!m_segments.back().empty()) {
        m_segments.emplace_back();
    }
}

void CPathView::SetTarget(std::optional<QPointF> target) {
    m_target = target;
    update();
}

void CPathView::Clear() {
    m_segments.assign(1, {});
    update();
}

std::vector<PathSample> CPathView::Samples() const {
    std::vector<PathSample> all;
    for (const auto& segment : m_segments) {
        all.insert(all.end(), segment.begin(), segment.end());
    }
    return all;
}

std::vector<std::vector<PathSample>> CPathView::Segments() const {
    std::vector<std::vector<PathSample>> filled;
    for (const auto& segment : m_segments) {
        if (!segment.empty()) {
            filled.push_back(segment);
        }
    }
    return filled;
}

CPathView::Frame CPathView::Fit() const {
    double x0 = std::numeric_limits<double>::max();
    double y0 = x0;
    double x1 = -x0;
    double y1 = -x0;
    const auto take = [&](QPointF q) {
        x0 = std::min(x0, q.x());
        x1 = std::max(x1, q.x());
        y0 = std::min(y0, q.y());
        y1 = std::max(y1, q.y());
    };
    take({0, 0});
    if (m_target) {
        take(*m_target);
    }
    for (const auto& segment : m_segments) {
        for (const PathSample& p : segment) {
            take({p.x, p.y});
        }
        if (!segment.empty()) {
            for (const QPointF& corner : Footprint(segment.back())) {
                take(corner);
            }
        }
    }
    // At least a metre across, so a standing chassis is not drawn huge.
    const double spanX = std::max(1.0, x1 - x0);
    const double spanY = std::max(1.0, y1 - y0);
    Frame frame;
    frame.scale =
        std::max(1.0, std::min((width() - 2 * kMargin) / spanX, (height() - 2 * kMargin) / spanY));
    frame.centre = QPointF((x0 + x1) / 2, (y0 + y1) / 2);
    return frame;
}

QPointF CPathView::ToScreen(QPointF ground) const {
    const Frame frame = Current();
    // x to the right, y up.
    return {width() / 2.0 + (ground.x() - frame.centre.x()) * frame.scale,
            height() / 2.0 - (ground.y() - frame.centre.y()) * frame.scale};
}

void CPathView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_frame = Current();
        m_dragFrom = event->position();
    }
}

void CPathView::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) {
        return;
    }
    const QPointF moved = event->position() - m_dragFrom;
    m_dragFrom = event->position();
    m_fitted = false;
    m_frame.centre -= QPointF(moved.x() / m_frame.scale, -moved.y() / m_frame.scale);
    update();
}

void CPathView::mouseDoubleClickEvent(QMouseEvent*) {
    m_fitted = true;
    update();
}

void CPathView::wheelEvent(QWheelEvent* event) {
    const double steps = event->angleDelta().y() / 120.0;
    if (steps == 0) {
        return;
    }
    // Zoomed about the point under the pointer, which stays where it is.
    const Frame before = Current();
    const QPointF at = event->position();
    const QPointF ground(before.centre.x() + (at.x() - width() / 2.0) / before.scale,
                         before.centre.y() - (at.y() - height() / 2.0) / before.scale);
    m_frame.scale = std::clamp(before.scale * std::pow(1.25, steps), 1.0, 1e5);
    m_frame.centre = QPointF(ground.x() - (at.x() - width() / 2.0) / m_frame.scale,
                             ground.y() + (at.y() - height() / 2.0) / m_frame.scale);
    m_fitted = false;
    update();
}

void CPathView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Frame frame = Current();
    const auto screen = [this, &frame](double x, double y) {
        return QPointF(width() / 2.0 + (x - frame.centre.x()) * frame.scale,
                       height() / 2.0 - (y - frame.centre.y()) * frame.scale);
    };

    // Grid and axis labels (metres), at whole multiples of the step: 0 is exactly 0.
    const double step = korvane::path::grid_step(frame.scale, kGridPixels);
    const int decimals = korvane::path::step_decimals(step);
    const double left = frame.centre.x() - width() / 2.0 / frame.scale;
    const double right = frame.centre.x() + width() / 2.0 / frame.scale;
    const double bottom = frame.centre.y() - height() / 2.0 / frame.scale;
    const double top = frame.centre.y() + height() / 2.0 / frame.scale;
    painter.setFont(font());
    for (const long long k : korvane::path::grid_lines(left, right, step)) {
        const double x = static_cast<double>(k) * step;
        const double sx = screen(x, 0).x();
        painter.setPen(k == 0 ? kAxis : kGrid);
        painter.drawLine(QPointF(sx, 0), QPointF(sx, height()));
        painter.setPen(kLabel);
        painter.drawText(QPointF(sx + 2, height() - 4), QString::number(x, 'f', decimals));
    }
    for (const long long k : korvane::path::grid_lines(bottom, top, step)) {
        const double y = static_cast<double>(k) * step;
        const double sy = screen(0, y).y();
        painter.setPen(k == 0 ? kAxis : kGrid);
        painter.drawLine(QPointF(0, sy), QPointF(width(), sy));
        painter.setPen(kLabel);
        painter.drawText(QPointF(2, sy - 2), QString::number(y, 'f', decimals));
    }
    painter.setPen(kLabel);
    painter.drawText(QPointF(width() - 40, height() - 20), QStringLiteral("x (m)"));
    painter.drawText(QPointF(30, 14), QStringLiteral("y (m)"));

    // The path, segment by segment, from its start point.
    const PathSample* last = nullptr;
    for (const auto& segment : m_segments) {
        if (segment.empty()) {
            continue;
        }
        QPainterPath line(screen(segment.front().x, segment.front().y));
        for (const PathSample& p : segment) {
            line.lineTo(screen(p.x, p.y));
        }
        painter.setPen(QPen(kPath, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(line);
        painter.setPen(Qt::NoPen);
        painter.setBrush(kStart);
        painter.drawEllipse(screen(segment.front().x, segment.front().y), 4, 4);
        last = &segment.back();
    }

    // The running command's target: a red cross in a ring.
    if (m_target) {
        const QPointF t = screen(m_target->x(), m_target->y());
        painter.setPen(QPen(QColor(180, 0, 0), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(t, 7, 7);
        painter.drawLine(t + QPointF(-5, -5), t + QPointF(5, 5));
        painter.drawLine(t + QPointF(-5, 5), t + QPointF(5, -5));
    }

    // The chassis at its last pose, with its heading.
    if (last != nullptr) {
        QPolygonF outline;
        for (const QPointF& corner : Footprint(*last)) {
            outline << screen(corner.x(), corner.y());
        }
        painter.setPen(QPen(kChassis, 2));
        painter.setBrush(QColor(253, 99, 71, 60));
        painter.drawPolygon(outline);
        const QPointF from = screen(last->x, last->y);
        const QPointF to = screen(last->x + kLength * std::cos(last->theta),
                                  last->y + kLength * std::sin(last->theta));
        painter.drawLine(from, to);
    }
}
