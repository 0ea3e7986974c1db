#include "DormLib/profiles/journal.h"

#include "DormLib/common/constants.h"
#include "DormLib/common/displayStrings.h"
#include "DormLib/common/messageBox.h"
#include "DormLib/database/databaseManager.h"
#include "DormLib/model/day.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/generalProfileSettings.h"
#include "DormLib/profiles/importSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/profiles/userInfo.h"
#include "DormLib/schema/schema.h"

#include <QDateTime>
#include <QDebug>
#include <QDomDocument>
#include <QFile>
#include <QSaveFile>
#include <QTextDocumentFragment>
#include <QXmlStreamWriter>

namespace {

constexpr qint64 kMsPerMinute = 60 * 1000;
constexpr qint64 kLeastJournalSpan = 60 * kMsPerMinute;
constexpr double kNoValue = 0.0001;

// The three bookmark lists of a session, cut to the length all three hold.
struct Bookmarks
{
    QList<qint64> starts;
    QList<qint64> ends;
    QStringList notes;

    explicit Bookmarks(const Session &s)
    {
        const QVariantList startValues = s.settings().value(ch::BookmarkStart).toList();
        const QVariantList endValues = s.settings().value(ch::BookmarkEnd).toList();
        notes = s.settings().value(ch::BookmarkNotes).toStringList();
        const qsizetype n = std::min({startValues.size(), endValues.size(), notes.size()});
        if (n != startValues.size() || n != endValues.size() || n != notes.size())
            qWarning() << "Journal: bookmark lists of session" << s.session() << "differ in length; using" << n;
        notes = notes.mid(0, n);
        for (qsizetype i = 0; i < n; ++i) {
            starts.append(startValues.at(i).toLongLong());
            ends.append(endValues.at(i).toLongLong());
        }
    }

    void writeTo(Session &s) const
    {
        QVariantList startValues;
        QVariantList endValues;
        for (qsizetype i = 0; i < starts.size(); ++i) {
            startValues.append(starts.at(i));
            endValues.append(ends.at(i));
        }
        s.settings()[ch::BookmarkStart] = startValues;
        s.settings()[ch::BookmarkEnd] = endValues;
        s.settings()[ch::BookmarkNotes] = notes;
    }
};

// Base-10 integer attribute; 0 when missing or no number.
qint64 numberAttribute(const QDomElement &e, const QString &name)
{
    bool ok = false;
    const qint64 value = e.attribute(name).toLongLong(&ok, 10);
    return ok ? value : 0;
}

int feelingsAttribute(const QDomElement &e, const QString &name)
{
    bool ok = false;
    const int value = e.attribute(name).toInt(&ok, 10);
    return ok ? value : 0;
}

bool restoreFeelings(Session &s, int feelings)
{
    const QVariant stored = s.settings().value(ch::FeelingMeter);
    if (stored.isValid() && stored.toInt() != 0)
        return false;
    s.settings()[ch::FeelingMeter] = feelings;
    return true;
}

bool restoreWeight(Session &s, double kg)
{
    const QVariant stored = s.settings().value(ch::Weight);
    if (stored.isValid() && stored.toDouble() >= kNoValue)
        return false;
    s.settings()[ch::Weight] = kg;
    const double heightCm = p_profile->user->height();
    if (heightCm > kNoValue) {
        const double metres = heightCm / 100.0;
        s.settings()[ch::BMI] = kg / (metres * metres);
    }
    return true;
}

bool restoreNotes(Session &s, const QString &imported)
{
    const QString stored = s.settings().value(ch::Journal).toString();
    const QString importedPlain = convertHtmlToPlainText(imported);
    const QString storedPlain = convertHtmlToPlainText(stored);
    if (storedPlain.contains(importedPlain))
        return false;
    const QString notes = importedPlain.contains(storedPlain) ? imported : imported + stored;
    if (convertHtmlToPlainText(notes).isEmpty())
        s.settings().remove(ch::Journal);
    else
        s.settings()[ch::Journal] = notes;
    return true;
}

bool restoreBookmarks(Session &s, const QList<QDomElement> &elements)
{
    Bookmarks marks(s);
    bool changed = false;
    for (const QDomElement &e : elements) {
        const qint64 start = numberAttribute(e, QStringLiteral("start"));
        const qint64 end = numberAttribute(e, QStringLiteral("end"));
        QString note = e.attribute(QStringLiteral("notes"));
        bool found = false;
        for (qsizetype i = 0; i < marks.starts.size(); ++i) {
            if (marks.starts.at(i) != start || marks.ends.at(i) != end)
                continue;
            found = true;
            const QString storedNote = marks.notes.at(i).simplified();
            const QString importedNote = note.simplified();
            if (storedNote.contains(importedNote))
                break;
            if (!importedNote.contains(storedNote))
                note = note + QStringLiteral(" :: ") + marks.notes.at(i);
            marks.notes[i] = note;
            changed = true;
        }
        if (!found) {
            marks.starts.append(start);
            marks.ends.append(end);
            marks.notes.append(note);
            changed = true;
        }
    }
    if (changed)
        marks.writeTo(s);
    return changed;
}

QList<QDomElement> childElements(const QDomElement &parent, const QString &name)
{
    QList<QDomElement> list;
    for (QDomElement e = parent.firstChildElement(name); !e.isNull(); e = e.nextSiblingElement(name))
        list.append(e);
    return list;
}

} // namespace

QString convertHtmlToPlainText(const QString &html)
{
    return QTextDocumentFragment::fromHtml(html).toPlainText().simplified();
}

Machine *journalMachine(const Profile *profile)
{
    return profile ? profile->GetMachines(MT_JOURNAL).value(0, nullptr) : nullptr;
}

bool runInJournalTransaction(const std::function<bool()> &work)
{
    DatabaseManager &manager = DatabaseManager::instance();
    if (manager.isInTransaction())
        return work();
    if (!manager.transaction())
        return false;
    if (work() && manager.commit())
        return true;
    if (manager.isInTransaction())
        manager.rollback();
    return false;
}

Session *GetOrCreateJournalSession(const QDate &date)
{
    Profile *profile = p_profile;
    if (!profile || !date.isValid())
        return nullptr;
    if (Day *day = profile->GetDay(date, MT_JOURNAL)) {
        if (Session *s = day->firstSession(MT_JOURNAL))
            return s;
    }

    Machine *journal = journalMachine(profile);
    if (!journal) {
        journal = new Machine(profile, 0);
        journal->setInfo(MachineInfo(MT_JOURNAL, 0, kLoaderJournal, QStringLiteral("Journal"), QString(), QString(),
                                     journal->hexID(), QString()));
        journal->m_type = MT_JOURNAL;
        profile->AddMachine(journal);
        if (!journal->SaveToDatabase())
            qWarning() << "GetOrCreateJournalSession: could not save journal machine";
    }

    // A day with therapy data gets a journal session spanning it; any other day an evening
    // window never shorter than the short-session threshold, so that the day files it.
    qint64 start = 0;
    qint64 end = 0;
    Day *day = profile->GetDay(date);
    if (day && day->first() > 0) {
        start = day->first();
        end = day->last();
    } else {
        start = QDateTime(date, QTime(20, 0)).toMSecsSinceEpoch();
        const qint64 threshold = (qint64(profile->session->ignoreShorterSessions()) + 1) * kMsPerMinute;
        end = start + std::max(kLeastJournalSpan, threshold);
    }

    const SessionID id = SessionID(start / 1000);
    if (Session *s = journal->SessionExists(id))
        return s;
    auto *s = new Session(journal, id);
    s->set_first(start);
    s->set_last(end);
    if (!journal->AddSplitSession(s, true)) {
        delete s;
        return nullptr;
    }
    return s;
}

bool ExportJournal(const QString &filename)
{
    Profile *profile = p_profile;
    if (!profile) {
        qWarning() << "ExportJournal: no profile is open";
        return false;
    }

    QString xml;
    QXmlStreamWriter w(&xml);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(2);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("Quilm"));
    w.writeAttribute(QStringLiteral("created"), QDateTime::currentDateTime().toString(Qt::ISODate));
    w.writeStartElement(QStringLiteral("Journal"));
    w.writeAttribute(QStringLiteral("username"), profile->user->userName());
    w.writeAttribute(QStringLiteral("height_cm"), QString::number(profile->user->height(), 'g', 6));
    const int units = profile->general->unitSystem();
    if (units != 0)
        w.writeAttribute(QStringLiteral("systemUnits"), units == 1 ? QStringLiteral("Metric") : QStringLiteral("Englsh"));

    int days = 0;
    for (auto it = profile->dayMap().cbegin(); it != profile->dayMap().cend(); ++it) {
        Day *day = profile->GetDay(it.key(), MT_JOURNAL);
        Session *s = day ? day->firstSession(MT_JOURNAL) : nullptr;
        if (!s)
            continue;
        const QHash<ChannelID, QVariant> &settings = s->settings();
        const Bookmarks marks(*s);
        // A day holding nothing but the time of its last change is not worth a day element.
        if (!settings.contains(ch::Weight) && !settings.contains(ch::FeelingMeter) && !settings.contains(ch::Journal)
            && marks.starts.isEmpty())
            continue;

        w.writeStartElement(QStringLiteral("day"));
        w.writeAttribute(QStringLiteral("date"), it.key().toString(Qt::ISODate));
        const QString weight = settings.value(ch::Weight).toString();
        if (!weight.isEmpty())
            w.writeAttribute(QStringLiteral("weight"), weight);
        const QString feelings = settings.value(ch::FeelingMeter).toString();
        if (!feelings.isEmpty())
            w.writeAttribute(QStringLiteral("Feelings"), feelings);
        const QDateTime updated = settings.value(ch::LastUpdated).toDateTime();
        w.writeAttribute(QStringLiteral("lastupdated"),
                         updated.isValid() ? QString::number(updated.toSecsSinceEpoch()) : QString());
        const QString notes = settings.value(ch::Journal).toString();
        if (!notes.isEmpty()) {
            w.writeStartElement(QStringLiteral("note"));
            w.writeTextElement(QStringLiteral("text"), notes);
            w.writeEndElement();
        }
        if (!marks.starts.isEmpty()) {
            w.writeStartElement(QStringLiteral("bookmarks"));
            for (qsizetype i = 0; i < marks.starts.size(); ++i) {
                w.writeEmptyElement(QStringLiteral("bookmark"));
                w.writeAttribute(QStringLiteral("notes"), marks.notes.at(i));
                w.writeAttribute(QStringLiteral("start"), QString::number(marks.starts.at(i)));
                w.writeAttribute(QStringLiteral("end"), QString::number(marks.ends.at(i)));
            }
            w.writeEndElement();
        }
        w.writeEndElement();
        ++days;
    }
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();

    // Written beside the target and renamed, so a failed write leaves an older export whole.
    QSaveFile file(filename);
    const bool written = file.open(QIODevice::WriteOnly) && file.write("\xEF\xBB\xBF", 3) == 3
        && file.write(xml.toUtf8()) >= 0 && file.commit();
    if (!written) {
        qWarning() << "Couldn't open journal file" << filename << "error code" << int(file.error())
                   << file.errorString();
        return false;
    }
    messageBoxInformation(nullptr, txtTitleInformation,
                          QObject::tr("%1 days Journal Data was saved in file %2").arg(days).arg(filename),
                          QMessageBox::Ok, QMessageBox::Ok);
    return true;
}

bool ImportJournal(const QString &filename)
{
    Profile *profile = p_profile;
    if (!profile) {
        qWarning() << "ImportJournal: no profile is open";
        return false;
    }
    QFile file(filename);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "Could not open" << filename << "for reading, error code" << int(file.error())
                   << file.errorString();
        return false;
    }
    QDomDocument doc(QStringLiteral("machines.xml"));
    if (!doc.setContent(&file)) {
        qWarning() << "Invalid XML Content in" << filename;
        return false;
    }
    file.close();
    const QDomElement root = doc.documentElement();
    if (root.isNull())
        return false;

    const QDomNodeList days = doc.elementsByTagName(QStringLiteral("day"));
    if (days.isEmpty())
        return false;

    const QDate first = profile->firstDay();
    const QDate last = std::min(profile->lastDay(), QDate::currentDate());
    bool stored = true;
    for (int i = 0; i < days.size(); ++i) {
        const QDomElement day = days.at(i).toElement();
        const QString text = day.attribute(QStringLiteral("date"));
        QDate date = QDate::fromString(text, Qt::ISODate);
        if (!date.isValid())
            date = QDate::fromString(text, Qt::TextDate);
        if (!date.isValid() || !first.isValid() || date < first || date > last)
            continue;
        stored = RestoreDay(day, date) && stored;
    }

    if (profile->user->height() < kNoValue) {
        bool ok = false;
        const double height =
            root.firstChildElement(QStringLiteral("Journal")).attribute(QStringLiteral("height_cm")).toDouble(&ok);
        if (ok && height >= kNoValue)
            profile->user->setHeight(height);
    }
    if (!stored)
        qWarning() << "ImportJournal: not every day of" << filename << "could be stored";
    return stored;
}

bool RestoreDay(const QDomElement &dayElement, const QDate &date)
{
    if (!p_profile)
        return false;
    Session *session = nullptr;
    bool asked = false;
    // Obtained once, at the first part of the element that needs it.
    const auto journalSession = [&]() -> Session * {
        if (!asked) {
            asked = true;
            session = GetOrCreateJournalSession(date);
            if (!session)
                qWarning() << "RestoreDay: no journal session for" << date;
        }
        return session;
    };

    bool changed = false;
    int feelings = feelingsAttribute(dayElement, QStringLiteral("Feelings"));
    if (feelings == 0)
        feelings = feelingsAttribute(dayElement, QStringLiteral("zombie"));
    if (feelings >= 1) {
        if (!journalSession())
            return false;
        changed = restoreFeelings(*session, feelings) || changed;
    }

    bool ok = false;
    const double weight = dayElement.attribute(QStringLiteral("weight")).toDouble(&ok);
    if (ok && weight > kNoValue) {
        if (!journalSession())
            return false;
        changed = restoreWeight(*session, weight) || changed;
    }

    const QString notes =
        dayElement.firstChildElement(QStringLiteral("note")).firstChildElement(QStringLiteral("text")).text();
    if (!notes.isEmpty()) {
        if (!journalSession())
            return false;
        changed = restoreNotes(*session, notes) || changed;
    }

    const QList<QDomElement> bookmarks =
        childElements(dayElement.firstChildElement(QStringLiteral("bookmarks")), QStringLiteral("bookmark"));
    if (!bookmarks.isEmpty()) {
        if (!journalSession())
            return false;
        changed = restoreBookmarks(*session, bookmarks) || changed;
    }

    if (!session || !changed || !session->machine())
        return true;
    session->setChanged(true);
    session->settings()[ch::LastUpdated] = QDateTime::currentDateTime();
    const bool stored = runInJournalTransaction([session] { return session->StoreToDatabase(); });
    session->setEventsLoaded(false);
    if (!stored) {
        // Left marked as changed, so that the next save of the journal stores it.
        qWarning() << "RestoreDay: could not store journal session for" << date;
        return false;
    }
    session->s_changed = false;
    return true;
}
