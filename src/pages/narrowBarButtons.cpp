#include "pages/narrowBarButtons.h"

#include <QEvent>
#include <QPushButton>
#include <QWidget>

NarrowBarButtons::NarrowBarButtons(QWidget *bar, const QList<QPushButton *> &buttons) : QObject(bar), m_bar(bar)
{
    for (QPushButton *button : buttons) {
        button->ensurePolished();
        Button entry{button, button->text(), button->sizeHint().width(), 0};
        button->setText(QString());
        entry.iconOnly = button->sizeHint().width();
        button->setText(entry.text);
        button->setAccessibleName(entry.text);
        // The bar's least width is the one without the texts.
        button->setMinimumWidth(entry.iconOnly);
        m_buttons.append(entry);
    }
    bar->installEventFilter(this);
}

bool NarrowBarButtons::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_bar && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
        fit();
    return QObject::eventFilter(watched, event);
}

int NarrowBarButtons::widthWithTexts() const
{
    int width = m_bar->sizeHint().width();
    for (const Button &entry : m_buttons) {
        if (entry.button && entry.button->text().isEmpty())
            width += entry.withText - entry.iconOnly;
    }
    return width;
}

int NarrowBarButtons::widthForTexts(const QWidget *within)
{
    int most = 0;
    for (const NarrowBarButtons *bar : within->findChildren<NarrowBarButtons *>()) {
        int texts = 0;
        for (const Button &entry : bar->m_buttons)
            texts += entry.withText - entry.iconOnly;
        most = qMax(most, texts);
    }
    return most;
}

void NarrowBarButtons::fit()
{
    // A text changed since (a new style or language) is measured again while it shows.
    for (Button &entry : m_buttons) {
        if (entry.button && !entry.button->text().isEmpty()) {
            entry.text = entry.button->text();
            entry.withText = entry.button->sizeHint().width();
        }
    }
    const bool texts = m_bar->width() >= widthWithTexts();
    for (const Button &entry : m_buttons) {
        if (entry.button && entry.button->text().isEmpty() == texts)
            entry.button->setText(texts ? entry.text : QString());
    }
}
