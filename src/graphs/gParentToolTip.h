#pragma once

#include "graphs/gToolTip.h"

// A tool tip placed relative to the point given when the frame is painted; it stays while frames
// are painted and goes once none has been for its timeout.
class gParentToolTip : public gToolTip
{
    Q_OBJECT

public:
    explicit gParentToolTip(gGraphView *graphView);

    void cancel() override;
    bool visible() override;
    QRect calcRect(QPainter &painter) override;

    // Requests the box: its bottom edge yOffset above the paint point, placed against x position
    // xPos (placement 0 centred on it, 2 ending before it, others starting at it).
    virtual void display(gGraphView *graphView, const QString &text, int yOffset, int xPos, int placement, int timeout,
                         const QFont *font);
    virtual void paint(QPainter &painter, int x, int y);

    bool requested() const { return m_parent; }

public slots:
    void timerDone() override;

private:
    using gToolTip::display;
    using gToolTip::paint;

    int m_yOffset = 0;
    int m_xPos = 0;
    int m_paintX = 0;
    int m_paintY = 0;
    bool m_parent = false;
    int m_timeout = 0;
};
