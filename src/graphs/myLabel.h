#pragma once

#include <QFont>
#include <QString>
#include <QWidget>

// A plain painted text label for the pages' layouts.
class MyLabel : public QWidget
{
    Q_OBJECT

public:
    explicit MyLabel(QWidget *parent = nullptr);

    void setText(const QString &text);
    const QString &text() const { return m_text; }
    // Takes effect at the next repaint.
    void setFont(const QFont &font);
    const QFont &font() const { return m_font; }
    void setAlignment(int flags);
    int alignment() const { return m_alignment; }

    // The text as it is drawn in width pixels: whole when it fits, else in a smaller font (down to
    // kSmallestScale of it, given back in font) and, when still too wide, shortened with an ellipsis.
    static QString fitted(const QString &text, int width, QFont &font);
    static constexpr qreal kSmallestScale = 0.75;

public slots:
    void doRedraw();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont m_font;
    QString m_text;
    int m_alignment = 0;
};
