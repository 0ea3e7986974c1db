#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QPushButton;
class QWidget;

// Push buttons of a graph page's tool bar that show only their icons while the bar is narrower
// than it needs with their texts (a small screen with the sidebar open): the bar's least width
// then leaves their texts out, and the texts are never drawn cut. The tool tips stay, and the
// texts stay the buttons' accessible names.
class NarrowBarButtons : public QObject
{
    Q_OBJECT

public:
    // A child of bar, which holds buttons in its layout.
    NarrowBarButtons(QWidget *bar, const QList<QPushButton *> &buttons);

    bool eventFilter(QObject *watched, QEvent *event) override;

    // The most width that any such bar within takes beyond its least to show its texts.
    static int widthForTexts(const QWidget *within);

private:
    // The width the bar needs with every text shown.
    int widthWithTexts() const;
    void fit();

    struct Button
    {
        QPointer<QPushButton> button;
        QString text;
        int withText = 0;
        int iconOnly = 0;
    };
    QWidget *m_bar;
    QList<Button> m_buttons;
};
