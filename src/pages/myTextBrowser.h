#pragma once

#include <QTextBrowser>

// The daily side panel's browser: only its resource loader differs from QTextBrowser's.
class MyTextBrowser : public QTextBrowser
{
    Q_OBJECT

public:
    explicit MyTextBrowser(QWidget *parent = nullptr) : QTextBrowser(parent) {}

    QVariant loadResource(int type, const QUrl &url) override;
};
