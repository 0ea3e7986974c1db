#pragma once

#include <QTextBrowser>

// The browser of the daily side panel and the statistics report: its resource loader differs
// from QTextBrowser's, and it shows no horizontal scroll bar for a pixel of overflow.
class MyTextBrowser : public QTextBrowser
{
    Q_OBJECT

public:
    explicit MyTextBrowser(QWidget *parent = nullptr);

    QVariant loadResource(int type, const QUrl &url) override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitScrollBar();
};
