#include "pages/dateEntry.h"

#include <QDateEdit>
#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionComboBox>

#include <algorithm>

namespace {

// The width the edit needs for its widest date. Qt sizes a date edit for its minimum and maximum
// dates alone, which cuts "14 Dec 2024" in an edit sized for "1 Jul 2024".
int widestDateWidth(QDateEdit *edit)
{
    const QFontMetrics metrics(edit->font());
    int widest = 0;
    for (int month = 1; month <= 12; ++month) {
        const QString text = edit->locale().toString(QDate(2028, month, 28), edit->displayFormat());
        widest = std::max(widest, metrics.horizontalAdvance(text + QLatin1Char(' ')));
    }
    QStyleOptionComboBox option;
    option.initFrom(edit);
    option.editable = true;
    const QSize content(widest + 2, edit->sizeHint().height());
    return edit->style()->sizeFromContents(QStyle::CT_ComboBox, &option, content, edit).width();
}

class DateEntryFilter : public QObject
{
public:
    explicit DateEntryFilter(QDateEdit *edit) : QObject(edit), m_edit(edit) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_edit)
            return false;
        switch (event->type()) {
        case QEvent::KeyPress: {
            const auto *key = static_cast<QKeyEvent *>(event);
            const QLineEdit *line = m_edit->findChild<QLineEdit *>();
            // A date edit types into its current field only; over a whole selected text the
            // typing starts at the first field, and a field's separator moves to the next one.
            if (line && !key->text().isEmpty() && key->text().at(0).isPrint() && line->hasSelectedText()
                && line->selectedText() == line->text())
                m_edit->setSelectedSection(m_edit->sectionAt(0));
            break;
        }
        case QEvent::Show:
        case QEvent::FontChange:
        case QEvent::StyleChange:
            m_edit->setMinimumWidth(widestDateWidth(m_edit));
            break;
        default:
            break;
        }
        return false;
    }

private:
    QDateEdit *m_edit;
};

} // namespace

void setUpDateEntry(QDateEdit *edit)
{
    // Each key of a typed date would otherwise count as an edit of its own, and the owner's
    // answer to the first (a new report, new date limits) would reset the edit under the typing.
    edit->setKeyboardTracking(false);
    edit->installEventFilter(new DateEntryFilter(edit));
    edit->setMinimumWidth(widestDateWidth(edit));
}
