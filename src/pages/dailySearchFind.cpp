// The search passes of DailySearchTab and the test of each topic on one date.

#include "pages/dailySearchTab.h"

#include "DormLib/model/day.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/generalProfileSettings.h"
#include "DormLib/profiles/journal.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/channelList.h"
#include "DormLib/schema/eventList.h"
#include "DormLib/schema/schema.h"
#include "pages/daily.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFrame>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>

namespace {

qint64 sessionLength(const Session *session)
{
    return std::max<qint64>(session->last() - session->first(), 0);
}

} // namespace

void DailySearchTab::find(QDate date)
{
    setState(searching);
    if (!date.isValid()) {
        qWarning() << "DailySearchTab::find invalid date." << date;
        return;
    }
    startButton->setEnabled(false);
    match->dayText.clear();
    resultRows = 0;
    while (date >= firstDate) {
        currentDate = date;
        if (resultRows >= maxResultRows)
            break;
        search(date);
        ++daysSearched;
        progressBar->setValue(daysSearched);
        date = date.addDays(-1);
    }
    matchFrame->show();
    if (resultRows >= maxResultRows && daysSearched < daysTotal)
        setState(waitForContinue);
    else if (daysFound == 0)
        setState(noDataFound);
    else
        setState(endOfSeach);
    displayStatistics();
}

void DailySearchTab::search(QDate date)
{
    // The window stays responsive during a long pass; Start is disabled meanwhile.
    QCoreApplication::processEvents();
    Day *day = p_profile->GetDay(date);
    if (!day && match->topic != ST_DAYS_SKIPPED) {
        ++daysSkipped;
        return;
    }
    QString text;
    bool held = false;
    for (int i = 0; i < matches.count(); ++i) {
        Match *each = matches.at(i);
        if (each->topic == ST_NONE)
            continue;
        if (!matchDay(each, day, date))
            return;
        held = true;
        text += each->dayText + QStringLiteral("  ");
    }
    if (held) {
        addResult(date, text);
        ++daysFound;
        ++resultRows;
    }
}

bool DailySearchTab::matchDay(Match *m, Day *day, QDate date)
{
    if (m->topic == ST_DAYS_SKIPPED)
        return day == nullptr;
    if (m->topic >= ST_JOURNAL && m->topic <= ST_BOOKMARKS_STRING)
        return matchJournal(m, date);
    if (!day)
        return false;

    int value = 0;
    switch (m->topic) {
    case ST_DISABLED_SESSIONS: {
        int disabled = 0;
        for (Session *session : day->getSessions(MT_CPAP, true)) {
            if (!session->enabled())
                ++disabled;
        }
        m->updateMinMax(disabled);
        return disabled >= 1;
    }
    case ST_AHI:
        value = int((calculateAhi(day) + 0.005F) * 100.0F);
        break;
    case ST_SESSION_LENGTH:
        return matchSessionLength(m, day);
    case ST_SESSIONS_QTY:
        value = int(day->getSessions(MT_CPAP).size());
        break;
    case ST_DAILY_USAGE: {
        qint64 total = 0;
        for (Session *session : day->getSessions(MT_CPAP))
            total += sessionLength(session);
        value = int(total);
        break;
    }
    case ST_APNEA_LENGTH:
        return matchApneaLength(m, day);
    case ST_EVENT:
        value = int(day->count(ChannelID(m->channelId)));
        break;
    default:
        return false;
    }
    m->updateMinMax(value);
    m->dayText = m->valueToString(value);
    return m->compare(value, m->compareValue);
}

QString DailySearchTab::noteText(const QString &note, bool html) const
{
    const QString plain = html ? convertHtmlToPlainText(note) : note;
    return plain.simplified().left(maxTextChars).simplified();
}

bool DailySearchTab::matchJournal(Match *m, QDate date)
{
    Session *journal = daily->GetJournalSession(date, false);
    if (!journal)
        return false;
    const QHash<ChannelID, QVariant> &settings = journal->settings();
    switch (m->topic) {
    case ST_JOURNAL: {
        QString letters;
        if (settings.contains(ch::BookmarkStart) && !settings.value(ch::BookmarkStart).toList().isEmpty())
            letters += QLatin1Char('B');
        if (settings.contains(ch::Journal))
            letters += QLatin1Char('N');
        if (settings.contains(ch::Weight))
            letters += QLatin1Char('W');
        if (settings.contains(ch::FeelingMeter))
            letters += QLatin1Char('F');
        if (letters.isEmpty())
            return false;
        m->dayText = settings.value(ch::LastUpdated).toDateTime().toString(Qt::TextDate) + QLatin1Char(' ') + letters;
        return true;
    }
    case ST_NOTES:
    case ST_NOTES_STRING: {
        if (!settings.contains(ch::Journal))
            return false;
        const QString html = settings.value(ch::Journal).toString();
        m->dayText = noteText(html, true);
        return m->topic == ST_NOTES || convertHtmlToPlainText(html).contains(m->valueStr, Qt::CaseInsensitive);
    }
    case ST_BOOKMARKS: {
        if (!settings.contains(ch::BookmarkNotes))
            return false;
        const QStringList notes = settings.value(ch::BookmarkNotes).toStringList();
        m->dayText = notes.isEmpty() ? QString() : noteText(notes.first(), false);
        return true;
    }
    case ST_BOOKMARKS_STRING: {
        if (!settings.contains(ch::BookmarkNotes))
            return false;
        const QStringList notes = settings.value(ch::BookmarkNotes).toStringList();
        for (const QString &note : notes) {
            if (m->compare(m->valueStr, note)) {
                m->dayText = noteText(note, false);
                return true;
            }
        }
        return false;
    }
    default:
        return false;
    }
}

bool DailySearchTab::matchSessionLength(Match *m, Day *day)
{
    bool held = false;
    bool first = true;
    int best = 0;
    for (Session *session : day->getSessions(MT_CPAP)) {
        const int length = int(sessionLength(session));
        m->updateMinMax(length);
        if (m->compare(length, m->compareValue))
            held = true;
        // "< " keeps the shortest session, "> " the longest.
        if (first || Match::compareOp(m->opCode, length, best))
            best = length;
        first = false;
    }
    m->updateMinMax(best);
    m->dayText = m->valueToString(best);
    return held;
}

bool DailySearchTab::matchApneaLength(Match *m, Day *day)
{
    if (!day)
        return false;
    QMap<ChannelID, int> best;
    bool flagged = false;
    for (Session *session : day->getSessions(MT_CPAP)) {
        if (!session->enabled())
            continue;
        if (session->eventlist().isEmpty()) {
            // Only the summaries are in memory; the event data is read now, once.
            if (session->LoadSummary())
                session->OpenEvents();
            if (session->eventlist().isEmpty()) {
                flagged = true;
                continue;
            }
        }
        for (ChannelID id : std::as_const(apneaChannels)) {
            const auto lists = session->eventlist().constFind(id);
            if (lists == session->eventlist().constEnd())
                continue;
            for (const EventList *list : *lists) {
                const quint32 count = std::min<quint32>(list->count(), quint32(list->rawData().size()));
                for (quint32 i = 0; i < count; ++i) {
                    const int v = list->rawData().at(int(i));
                    if (apneaChannels.size() == 1)
                        m->updateMinMax(v);
                    if (!m->compare(v, m->compareValue))
                        continue;
                    // ">=" keeps the longest event of each type.
                    if (!best.contains(id) || Match::compareOp(m->opCode, v, best.value(id)))
                        best.insert(id, v);
                }
            }
        }
    }
    if (flagged) {
        ++daysSkipped;
        return false;
    }
    QString text;
    for (auto it = best.cbegin(); it != best.cend(); ++it)
        text += QStringLiteral("%1:%2 ").arg(schema::channel[it.key()].label()).arg(it.value());
    m->dayText = text;
    return !text.isEmpty();
}

void DailySearchTab::addResult(QDate date, const QString &text)
{
    setResult(resultRows + 1, 0, date, QString());
    setResult(resultRows + 1, 1, date, text);
}

void DailySearchTab::displayStatistics()
{
    const QString skipped = daysSkipped ? QStringLiteral(" Skip:%1").arg(daysSkipped) : QString();
    setText(summaryProgress, QStringLiteral("%1/%2%3 days").arg(daysSearched).arg(daysTotal).arg(skipped));
    setText(summaryFound, QStringLiteral("Found %1 ").arg(daysFound));
    if (match->minMaxValid) {
        if (match->valueKind == secondsDisplayString)
            setText(summaryMinMax, QStringLiteral("%1 / %2").arg(match->minValue).arg(match->maxValue));
        else
            setText(summaryMinMax, QStringLiteral("%1 / %2").arg(match->valueToString(match->minValue),
                                                                 match->valueToString(match->maxValue)));
        summaryMinMax->show();
    } else {
        summaryMinMax->hide();
    }
    summaryProgress->show();
    summaryFound->show();
}

float DailySearchTab::calculateAhi(Day *day)
{
    if (!day)
        return 0;
    const float hours = day->hours(MT_CPAP);
    if (hours <= 0)
        return 0;
    float events = day->count(0xFFFF);
    if (p_profile->general->calculateRDI())
        events += day->count(ch::RERA);
    return events / hours;
}
