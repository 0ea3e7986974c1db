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

// A date edit types into one field at a time, and each field typed counts as an edit of the
// date: typing "14 Dec 2024" over "28 Nov 2024" passed through 14 Nov, which the edit put back to
// its previous date when that lay before its first date, and which the owner took as the user's
// choice. While the user types, the edit takes any date and tells nobody; Enter or leaving the edit
// ends the typing, brings back the edit's range and tells the date once.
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
        case QEvent::KeyPress:
            return keyPressed(static_cast<QKeyEvent *>(event));
        case QEvent::FocusOut:
        case QEvent::Hide:
            finishTyping(true);
            break;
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
    // True when the key is swallowed.
    bool keyPressed(const QKeyEvent *key)
    {
        if (key->key() == Qt::Key_Escape) {
            finishTyping(false);
            return false;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // After the edit has read its text.
            QMetaObject::invokeMethod(this, [this]() { finishTyping(true); }, Qt::QueuedConnection);
            return false;
        }
        const bool printable = !key->text().isEmpty() && key->text().at(0).isPrint();
        if (!printable && key->key() != Qt::Key_Backspace && key->key() != Qt::Key_Delete)
            return false;
        // Over a whole selected text the typing starts at the first field; a field's separator
        // then moves on to the next one.
        const QLineEdit *line = m_edit->findChild<QLineEdit *>();
        const bool whole = printable && line && line->hasSelectedText() && line->selectedText() == line->text();
        if (!m_typing)
            startTyping();
        if (whole) {
            m_edit->setSelectedSection(m_edit->sectionAt(0));
            m_section = -1;
        }
        // A field that is full moves on by itself: the separator typed after it would move on
        // once more and skip a field.
        const int section = m_edit->currentSectionIndex();
        const bool separator = printable && !key->text().at(0).isLetterOrNumber();
        const bool movedOn = m_section >= 0 && section != m_section && !m_afterSeparator;
        m_section = section;
        m_afterSeparator = separator;
        return separator && movedOn;
    }

    void startTyping()
    {
        m_typing = true;
        m_section = -1;
        m_afterSeparator = false;
        m_before = m_edit->date();
        m_first = m_edit->minimumDate();
        m_last = m_edit->maximumDate();
        m_edit->blockSignals(true);
        m_edit->setDateRange(QDate(100, 1, 1), QDate(9999, 12, 31));
    }

    void finishTyping(bool keep)
    {
        if (!m_typing)
            return;
        m_typing = false;
        if (!keep)
            m_edit->setDate(m_before);
        // Outside the range the edit takes the nearest end.
        m_edit->setDateRange(m_first, m_last);
        m_edit->blockSignals(false);
        const QDate date = m_edit->date();
        if (date == m_before)
            return;
        emit m_edit->dateTimeChanged(m_edit->dateTime());
        emit m_edit->userDateChanged(date);
        emit m_edit->dateChanged(date);
    }

    QDateEdit *m_edit;
    bool m_typing = false;
    // The field current when the last key came, and whether that key was a separator.
    int m_section = -1;
    bool m_afterSeparator = false;
    QDate m_before;
    QDate m_first;
    QDate m_last;
};

} // namespace

void setUpDateEntry(QDateEdit *edit)
{
    // The owner's answer to a date (a new report, new date limits) would otherwise reach the edit
    // in the middle of the typing.
    edit->setKeyboardTracking(false);
    edit->installEventFilter(new DateEntryFilter(edit));
    edit->setMinimumWidth(widestDateWidth(edit));
}
