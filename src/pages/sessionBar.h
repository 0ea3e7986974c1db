#pragma once

#include <QColor>
#include <QList>
#include <QWidget>

class QTimer;
class Session;

// One session drawn in a SessionBar; the bar does not own the session.
struct SessionBarSegment
{
    SessionBarSegment() = default;
    SessionBarSegment(Session *sess, const QColor &col) : color(col), session(sess) {}

    QColor color;
    bool highlight = false;
    Session *session = nullptr;
};

// A day's sessions as a strip of segments placed by time, each labelled with its length; the
// segment under the mouse is brightened and a click on one reports its session.
class SessionBar : public QWidget
{
    Q_OBJECT

public:
    explicit SessionBar(QWidget *parent = nullptr);

    // Owners add in the order the indexes shall have; the position comes from the times alone.
    void add(Session *session, QColor color);
    void clear();
    int count() const { return m_segments.size(); }
    // Null, with a critical message, for an index outside the list.
    Session *session(int index) const;
    // 0 when the bar is empty.
    qint64 earliestStart() const;
    qint64 latestEnd() const;
    // The label of a session lasting ms: whole hours and the minutes past them.
    static QString lengthText(qint64 ms);

    // Index of the selected segment, -1 for none; owners that change it ask for a repaint.
    int selected = -1;
    // The selected segment gets a thick outline and is not brightened under the mouse.
    bool selectMode = false;
    QColor selectColor = QColor(Qt::red);

signals:
    void sessionClicked(Session *sess);

public slots:
    void updateTimer();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // The bar's start and its pixels per millisecond over pixels; false when there is no time to show.
    bool timeScale(double pixels, qint64 &start, double &scale) const;

    QList<SessionBarSegment> m_segments;
    QTimer *m_timer;
};
