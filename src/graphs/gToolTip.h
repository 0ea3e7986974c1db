#pragma once

#include <QObject>
#include <QPoint>
#include <QString>

class gGraphView;
class QFont;
class QPainter;
class QRect;
class QTimer;

// A timed text box the view draws inside its own frame, anchored at a point of the view.
class gToolTip : public QObject
{
    Q_OBJECT

public:
    explicit gToolTip(gGraphView *graphView);
    ~gToolTip() override;

    // Shows text at (x, y) from the next frame for timeout ms (0 or less: the tool-tip timeout
    // setting). Placement 3 puts the box left of and above the point, 4 right of and above it, any
    // other value right of and below it. Without force nothing shows while graph tool tips are off.
    virtual void display(const QString &text, int x, int y, int placement, int timeout, bool force = false);
    virtual void paint(QPainter &painter);
    virtual void cancel();
    virtual bool visible();
    // The box in view pixels, kept inside the view's geometry.
    virtual QRect calcRect(QPainter &painter);

    const QString &text() const { return m_text; }
    QPoint anchor() const { return m_pos; }
    int placement() const { return m_alignment; }
    int margin() const { return m_margin; }
    const QFont *font() const { return m_font; }
    const QTimer *timer() const { return m_timer; }

public slots:
    virtual void timerDone();

protected:
    gGraphView *graphView() const { return m_graphView; }
    void setText(const QString &text) { m_text = text; }
    void setAnchor(const QPoint &pos) { m_pos = pos; }
    void setPlacement(int placement) { m_alignment = placement; }
    void setFont(const QFont *font) { m_font = font; }
    void setVisibleFlag(bool visible) { m_visible = visible; }
    bool visibleFlag() const { return m_visible; }
    void stopTimer();
    void restartTimer(int ms);
    // A timeout of 0 or less means the tool-tip timeout setting.
    static int effectiveTimeout(int ms);
    // The font the text is measured and drawn in; the painter's own when none was set.
    void applyFont(QPainter &painter) const;

private:
    gGraphView *m_graphView;
    QTimer *m_timer;
    QPoint m_pos;
    QString m_text;
    bool m_visible = false;
    int m_margin = 8;
    int m_alignment = 0;
    const QFont *m_font;
};
