#pragma once

#include <QColor>
#include <QList>
#include <QWidget>

class Session;

// A day's sessions as coloured segments placed by time; the selected one is outlined and a
// click on a segment selects it and reports its session. The strip does not own the sessions.
class SessionStrip : public QWidget
{
    Q_OBJECT

public:
    explicit SessionStrip(QWidget *parent = nullptr);

    void add(Session *session, const QColor &color);
    void clear();
    int count() const { return int(m_segments.size()); }
    // Null for an index outside the list.
    Session *session(int index) const;
    QColor color(int index) const;

    // Index of the selected segment, -1 for none; owners that change it ask for a repaint.
    int selected = -1;

signals:
    void sessionClicked(Session *session);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    struct Segment
    {
        Session *session;
        QColor color;
    };
    // The segment's rectangle in the widget; empty when there is no time to show.
    QRect segmentRect(int index) const;

    QList<Segment> m_segments;
};
