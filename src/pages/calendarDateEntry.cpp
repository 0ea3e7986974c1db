#include "pages/calendarDateEntry.h"

#include "DormLib/common/displayStrings.h"

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QDebug>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QStringList>

namespace {

// A year typed before this is a slip (two digits read as a whole year), not a night of use.
constexpr int kFirstYear = 1900;

// The format with its day and month in digits read from one digit or two: "dd.MM.yy" reads
// "5.2.24" as well as "05.02.24" (Qt reads "dd" from two digits only).
QString withShortNumbers(const QString &format)
{
    QString result;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format.at(i);
        qsizetype run = 1;
        while (i + run < format.size() && format.at(i + run) == c)
            ++run;
        if (c == u'\'')
            quoted = quoted != (run % 2 == 1);
        if (!quoted && run == 2 && (c == u'd' || c == u'M'))
            result += c;
        else
            result += format.mid(i, run);
        i += run;
    }
    return result;
}

class CalendarDateEntry : public QObject
{
public:
    explicit CalendarDateEntry(QCalendarWidget *calendar) : QObject(calendar), m_calendar(calendar)
    {
        calendar->setDateEditEnabled(false);
        calendar->installEventFilter(this);
        // Keys reach the day grid first; those it does not use go on to the calendar.
        if (auto *view = calendar->findChild<QAbstractItemView *>())
            view->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_editor) {
            if (event->type() == QEvent::FocusOut)
                close();
            else if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
                close();
                return true;
            }
            return false;
        }
        if (watched == m_calendar && event->type() == QEvent::Resize && m_editor)
            place();
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        // Arrows, Page keys, Return and the like keep their meaning in the calendar.
        if (key->text().isEmpty() || !key->text().at(0).isLetterOrNumber()
            || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
            return false;
        open(key->text());
        return true;
    }

private:
    void open(const QString &typed)
    {
        if (!m_editor) {
            m_editor = new QLineEdit(m_calendar);
            m_editor->setObjectName(QStringLiteral("calendarDateEntry"));
            m_editor->installEventFilter(this);
            connect(m_editor, &QLineEdit::returnPressed, this, &CalendarDateEntry::apply);
        }
        place();
        m_editor->setText(typed);
        m_editor->show();
        m_editor->raise();
        m_editor->setFocus(Qt::OtherFocusReason);
    }

    // Across the calendar's foot, over its last row of days.
    void place()
    {
        const int height = m_editor->sizeHint().height();
        m_editor->setGeometry(0, m_calendar->height() - height, m_calendar->width(), height);
    }

    void apply()
    {
        const QDate date = readTypedDate(m_editor->text(), m_calendar->locale());
        if (!date.isValid() || date < m_calendar->minimumDate() || date > m_calendar->maximumDate()) {
            qDebug().noquote() << "Calendar: no date is read from" << m_editor->text();
            m_editor->selectAll();
            return;
        }
        close();
        m_calendar->setSelectedDate(date);
    }

    void close()
    {
        if (!m_editor || m_editor->isHidden())
            return;
        // Hiding moves the focus on, which comes back here: the editor is hidden by then.
        m_editor->hide();
        m_calendar->setFocus(Qt::OtherFocusReason);
    }

    QCalendarWidget *m_calendar;
    QLineEdit *m_editor = nullptr;
};

} // namespace

void setUpCalendarDateEntry(QCalendarWidget *calendar)
{
    new CalendarDateEntry(calendar);
}

QDate readTypedDate(const QString &text, const QLocale &locale)
{
    const QString typed = text.simplified();
    if (typed.isEmpty())
        return QDate();
    // The locale's own formats, the one Quilm shows dates in (with and without its weekday),
    // the day or month first with a month name, and the ISO form.
    QString shown = shortDateFormat;
    shown.remove(QStringLiteral("ddd")).replace(QStringLiteral("  "), QStringLiteral(" "));
    QStringList formats;
    for (const QString &shownFormat :
         {locale.dateFormat(QLocale::ShortFormat), locale.dateFormat(QLocale::LongFormat),
          locale.dateFormat(QLocale::NarrowFormat), shortDateFormat, shown.trimmed(), QStringLiteral("d MMM yyyy"),
          QStringLiteral("MMM d yyyy"), QStringLiteral("d MMMM yyyy"), QStringLiteral("MMMM d yyyy"),
          QStringLiteral("yyyy-MM-dd")}) {
        const QString format = withShortNumbers(shownFormat);
        formats << format;
        // The year may be typed with two digits where the format shows four, and with four where
        // it shows two (en_US shows "M/d/yy").
        if (format.contains(QStringLiteral("yyyy")))
            formats << QString(format).replace(QStringLiteral("yyyy"), QStringLiteral("yy"));
        else if (format.contains(QStringLiteral("yy")))
            formats << QString(format).replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    }
    for (const QString &format : std::as_const(formats)) {
        QDate date = locale.toDate(typed, format);
        if (!date.isValid())
            continue;
        if (!format.contains(QStringLiteral("yyyy")) && date.year() < 1950)
            date = date.addYears(100);
        if (date.year() >= kFirstYear)
            return date;
    }
    return QDate();
}
