#include "DormLib/common/displayStrings.h"
#include "DormLib/database/databaseManager.h"
#include "DormLib/model/cpap.h"
#include "DormLib/model/day.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/profiles/generalProfileSettings.h"
#include "DormLib/profiles/importSettings.h"
#include "DormLib/profiles/journal.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/profiles/userInfo.h"
#include "DormLib/schema/schema.h"

#include "support/filingProfile.h"
#include "support/recordedRows.h"
#include "support/testDatabase.h"
#include "support/testFiles.h"
#include "support/testMain.h"

#include <QDomDocument>
#include <QtTest>

#include <memory>

namespace {

constexpr qint64 kMinuteMs = 60 * 1000;

const QDate kFirstNight(2024, 3, 10);
const QDate kSecondNight(2024, 3, 11);

qint64 evening(const QDate &date, int hour = 20)
{
    return QDateTime(date, QTime(hour, 0)).toMSecsSinceEpoch();
}

// A stored profile with a stored CPAP machine and one seven-hour night from 22:00 on each date.
struct JournalProfile
{
    TestDatabase db;
    std::unique_ptr<FilingProfile> filing;
    CPAP *cpap = nullptr;

    bool open(const QList<QDate> &nights)
    {
        if (!db.open())
            return false;
        filing = std::make_unique<FilingProfile>();
        const qint64 row = recordedrows::addProfile(db, QStringLiteral("tester"));
        if (row <= 0)
            return false;
        filing->profile->setDatabaseId(row);
        p_profile = filing->profile.get();
        cpap = filing->addMachine<CPAP>();
        cpap->m_info.loadername = QStringLiteral("PRS1");
        cpap->m_info.serial = QStringLiteral("P1");
        for (const QDate &date : nights) {
            Session *s = FilingProfile::session(cpap, evening(date, 22), 7 * 60);
            if (!cpap->AddSession(s)) {
                delete s;
                return false;
            }
        }
        return true;
    }

    ~JournalProfile() { p_profile = nullptr; }

    // The stored settings of the journal session of date, read into a fresh session.
    QHash<ChannelID, QVariant> storedEntries(const QDate &date) const
    {
        Session *s = GetOrCreateJournalSession(date);
        if (!s)
            return {};
        Session copy(s->machine(), s->session());
        if (!copy.LoadFromDatabase())
            return {};
        return copy.settings();
    }
};

QVariantList times(std::initializer_list<qint64> values)
{
    QVariantList list;
    for (qint64 v : values)
        list.append(v);
    return list;
}

QString writeJournalFile(const QString &dir, const QString &days)
{
    const QString path = dir + QStringLiteral("/journal.xml");
    const QString xml = QStringLiteral("<?xml version=\"1.0\"?>\n<Quilm><Journal username=\"tester\" height_cm=\"180\">")
        + days + QStringLiteral("</Journal></Quilm>\n");
    return testfiles::writeFile(path, xml.toUtf8()) ? path : QString();
}

} // namespace

class TestJournal : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ApplicationSettings> m_appSettings;
    std::unique_ptr<JournalProfile> m_p;

private slots:
    void initTestCase()
    {
        schema::init();
        initializeStrings();
        m_appSettings = std::make_unique<ApplicationSettings>(nullptr);
        appSettings = m_appSettings.get();
    }

    void cleanupTestCase() { appSettings = nullptr; }

    void init()
    {
        m_p = std::make_unique<JournalProfile>();
        QVERIFY(m_p->open({kFirstNight, kSecondNight, QDate::currentDate().addDays(1)}));
    }

    void cleanup() { m_p.reset(); }

    void sessionWindow_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<double>("threshold");
        QTest::addColumn<qint64>("first");
        QTest::addColumn<qint64>("last");
        QTest::newRow("night with data spans it")
            << kFirstNight << 0.0 << evening(kFirstNight, 22) << evening(kFirstNight, 22) + 7 * 60 * kMinuteMs;
        QTest::newRow("empty day: an hour from 20:00")
            << QDate(2024, 3, 5) << 0.0 << evening(QDate(2024, 3, 5)) << evening(QDate(2024, 3, 5)) + 60 * kMinuteMs;
        QTest::newRow("empty day: longer than a 90-minute threshold")
            << QDate(2024, 3, 5) << 90.0 << evening(QDate(2024, 3, 5)) << evening(QDate(2024, 3, 5)) + 91 * kMinuteMs;
    }

    // The journal session of a date spans its data or an evening window, is filed on the date
    // and is the same session when asked again; only one journal machine is made, and stored.
    void sessionWindow()
    {
        QFETCH(QDate, date);
        QFETCH(double, threshold);
        QFETCH(qint64, first);
        QFETCH(qint64, last);
        m_p->filing->settings().setIgnoreShorterSessions(threshold);

        Session *s = GetOrCreateJournalSession(date);
        QVERIFY(s);
        QCOMPARE(s->realFirst(), first);
        QCOMPARE(s->realLast(), last);
        QCOMPARE(s->session(), SessionID(first / 1000));
        QCOMPARE(GetOrCreateJournalSession(date), s);
        QCOMPARE(p_profile->GetMachines(MT_JOURNAL).size(), 1);
        Machine *journal = journalMachine(p_profile);
        QCOMPARE(journal->loaderName(), QStringLiteral("Journal"));
        QCOMPARE(journal->serial(), journal->hexID());
        QVERIFY(journal->m_databaseId > 0);
        Day *day = p_profile->GetDay(date, MT_JOURNAL);
        QVERIFY(day);
        QCOMPARE(day->firstSession(MT_JOURNAL), s);
    }

    // Notes, weight, feelings and bookmarks come back from the database as they were stored.
    void entriesStoredAndReadBack()
    {
        Session *s = GetOrCreateJournalSession(kFirstNight);
        QVERIFY(s);
        s->settings()[ch::Journal] = QStringLiteral("<p>slept well</p>");
        s->settings()[ch::Weight] = 81.5;
        s->settings()[ch::FeelingMeter] = 7;
        s->settings()[ch::BookmarkStart] = times({evening(kFirstNight, 23), evening(kFirstNight, 23) + kMinuteMs});
        s->settings()[ch::BookmarkEnd] = times({evening(kFirstNight, 23) + 5000, evening(kFirstNight, 23) + 90000});
        s->settings()[ch::BookmarkNotes] = QStringList{QStringLiteral("snoring"), QStringLiteral("mask off")};
        QVERIFY(runInJournalTransaction([s] { return s->StoreToDatabase(); }));

        const QHash<ChannelID, QVariant> stored = m_p->storedEntries(kFirstNight);
        QCOMPARE(stored.value(ch::Journal).toString(), QStringLiteral("<p>slept well</p>"));
        QCOMPARE(stored.value(ch::Weight).toDouble(), 81.5);
        QCOMPARE(stored.value(ch::FeelingMeter).toInt(), 7);
        QCOMPARE(stored.value(ch::BookmarkStart).toList().value(1).toLongLong(), evening(kFirstNight, 23) + kMinuteMs);
        QCOMPARE(stored.value(ch::BookmarkEnd).toList().value(0).toLongLong(), evening(kFirstNight, 23) + 5000);
        QCOMPARE(stored.value(ch::BookmarkNotes).toStringList(),
                 (QStringList{QStringLiteral("snoring"), QStringLiteral("mask off")}));
    }

    // An export read into a fresh profile restores every entry; a second import changes
    // nothing, and a day dated after today is ignored even though the profile has data for it.
    void exportImportRoundTrip()
    {
        QTemporaryDir files;
        const QString path = files.filePath(QStringLiteral("journal.xml"));
        const qint64 mark = evening(kSecondNight, 23);
        {
            Session *first = GetOrCreateJournalSession(kFirstNight);
            first->settings()[ch::Journal] = QStringLiteral("<p>new mask</p>");
            first->settings()[ch::Weight] = 80.25;
            first->settings()[ch::FeelingMeter] = 6;
            Session *second = GetOrCreateJournalSession(kSecondNight);
            second->settings()[ch::BookmarkStart] = times({mark});
            second->settings()[ch::BookmarkEnd] = times({mark + 30000});
            second->settings()[ch::BookmarkNotes] = QStringList{QStringLiteral("leak")};
            Session *onlyUpdated = GetOrCreateJournalSession(QDate(2024, 3, 1));
            onlyUpdated->settings()[ch::LastUpdated] = QDateTime::currentDateTime();
            p_profile->user->setHeight(178);
            QVERIFY(ExportJournal(path));
        }
        const QByteArray bytes = testfiles::readFile(path);
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF<?xml version=\"1.0\""));
        QDomDocument exported;
        QVERIFY(exported.setContent(bytes));
        const QDomNodeList days = exported.elementsByTagName(QStringLiteral("day"));
        QCOMPARE(days.size(), 2); // the day holding only its time of change is left out
        QCOMPARE(days.at(0).toElement().attribute(QStringLiteral("Feelings")), QStringLiteral("6"));
        QVERIFY(!days.at(1).toElement().hasAttribute(QStringLiteral("weight")));
        QVERIFY(days.at(1).toElement().hasAttribute(QStringLiteral("lastupdated")));

        // A future day appended to the exported file.
        const QString future = QDate::currentDate().addDays(1).toString(Qt::ISODate);
        QDomElement tomorrow = exported.createElement(QStringLiteral("day"));
        tomorrow.setAttribute(QStringLiteral("date"), future);
        tomorrow.setAttribute(QStringLiteral("weight"), QStringLiteral("70"));
        exported.documentElement().firstChildElement(QStringLiteral("Journal")).appendChild(tomorrow);
        QVERIFY(testfiles::writeFile(path, exported.toByteArray(2)));

        m_p.reset();
        m_p = std::make_unique<JournalProfile>();
        QVERIFY(m_p->open({kFirstNight, kSecondNight, QDate::currentDate().addDays(1)}));
        QVERIFY(ImportJournal(path));
        QCOMPARE(p_profile->user->height(), 178.0);

        const QHash<ChannelID, QVariant> first = m_p->storedEntries(kFirstNight);
        QCOMPARE(first.value(ch::Journal).toString(), QStringLiteral("<p>new mask</p>"));
        QCOMPARE(first.value(ch::Weight).toDouble(), 80.25);
        QCOMPARE(first.value(ch::FeelingMeter).toInt(), 6);
        const QHash<ChannelID, QVariant> second = m_p->storedEntries(kSecondNight);
        QCOMPARE(second.value(ch::BookmarkStart).toList().value(0).toLongLong(), mark);
        QCOMPARE(second.value(ch::BookmarkEnd).toList().value(0).toLongLong(), mark + 30000);
        QCOMPARE(second.value(ch::BookmarkNotes).toStringList(), QStringList{QStringLiteral("leak")});
        QVERIFY(!p_profile->GetDay(QDate::currentDate().addDays(1), MT_JOURNAL));

        const int rows = m_p->db.scalar(QStringLiteral("SELECT COUNT(*) FROM session_settings")).toInt();
        const QHash<ChannelID, QVariant> inMemory = GetOrCreateJournalSession(kFirstNight)->settings();
        QVERIFY(ImportJournal(path));
        QCOMPARE(GetOrCreateJournalSession(kFirstNight)->settings(), inMemory);
        QCOMPARE(m_p->storedEntries(kSecondNight).value(ch::BookmarkNotes).toStringList(),
                 QStringList{QStringLiteral("leak")});
        QCOMPARE(m_p->db.scalar(QStringLiteral("SELECT COUNT(*) FROM session_settings")).toInt(), rows);
    }

    void exportUnits_data()
    {
        QTest::addColumn<int>("units");
        QTest::addColumn<QString>("attribute");
        QTest::newRow("none") << 0 << QString();
        QTest::newRow("metric") << 1 << QStringLiteral("Metric");
        QTest::newRow("english") << 2 << QStringLiteral("Englsh");
    }

    void exportUnits()
    {
        QFETCH(int, units);
        QFETCH(QString, attribute);
        p_profile->general->setUnitSystem(units);
        QTemporaryDir files;
        const QString path = files.filePath(QStringLiteral("j.xml"));
        QVERIFY(ExportJournal(path));
        QDomDocument doc;
        QVERIFY(doc.setContent(testfiles::readFile(path)));
        const QDomElement journal = doc.documentElement().firstChildElement(QStringLiteral("Journal"));
        QCOMPARE(journal.hasAttribute(QStringLiteral("systemUnits")), !attribute.isEmpty());
        QCOMPARE(journal.attribute(QStringLiteral("systemUnits")), attribute);
        QVERIFY(!journal.hasChildNodes());
    }

    void exportToUnwritableFileFails()
    {
        QTemporaryDir files;
        QVERIFY(!ExportJournal(files.filePath(QStringLiteral("missing/folder/j.xml"))));
    }

    void merge_data()
    {
        QTest::addColumn<QString>("storedNotes");
        QTest::addColumn<QString>("storedMark");
        QTest::addColumn<QString>("day");
        QTest::addColumn<QString>("notes");
        QTest::addColumn<QString>("mark");
        QTest::addColumn<int>("feelings");
        const QString mark = QStringLiteral("<bookmarks><bookmark notes=\"%1\" start=\"1000\" end=\"2000\"/></bookmarks>");
        QTest::newRow("unrelated notes go in front")
            << "<p>old</p>" << "" << "<note><text>&lt;p&gt;new&lt;/p&gt;</text></note>"
            << "<p>new</p><p>old</p>" << "" << 0;
        QTest::newRow("contained notes are not repeated")
            << "<p>slept well tonight</p>" << "" << "<note><text>slept well</text></note>"
            << "<p>slept well tonight</p>" << "" << 0;
        QTest::newRow("notes containing the stored ones replace them")
            << "slept" << "" << "<note><text>slept well</text></note>" << "slept well" << "" << 0;
        QTest::newRow("unrelated notes of the same bookmark are joined")
            << "" << "snore" << mark.arg(QStringLiteral("leak")) << "" << "leak :: snore" << 0;
        QTest::newRow("contained bookmark note changes nothing")
            << "" << "big leak" << mark.arg(QStringLiteral("leak")) << "" << "big leak" << 0;
        QTest::newRow("zombie stands in for feelings of 0")
            << "" << "" << "" << "" << "" << 4;
    }

    // Imported entries merge with the stored ones instead of replacing them.
    void merge()
    {
        QFETCH(QString, storedNotes);
        QFETCH(QString, storedMark);
        QFETCH(QString, day);
        QFETCH(QString, notes);
        QFETCH(QString, mark);
        QFETCH(int, feelings);
        Session *s = GetOrCreateJournalSession(kFirstNight);
        if (!storedNotes.isEmpty())
            s->settings()[ch::Journal] = storedNotes;
        if (!storedMark.isEmpty()) {
            s->settings()[ch::BookmarkStart] = times({1000});
            s->settings()[ch::BookmarkEnd] = times({2000});
            s->settings()[ch::BookmarkNotes] = QStringList{storedMark};
        }
        QTemporaryDir files;
        const QString path = writeJournalFile(files.path(),
            QStringLiteral("<day date=\"%1\" Feelings=\"0\" zombie=\"4\">%2</day>")
                .arg(kFirstNight.toString(Qt::ISODate), day));
        if (feelings == 0)
            s->settings()[ch::FeelingMeter] = 9;
        QVERIFY(runInJournalTransaction([s] { return s->StoreToDatabase(); }));
        QVERIFY(ImportJournal(path));

        const QHash<ChannelID, QVariant> stored = m_p->storedEntries(kFirstNight);
        QCOMPARE(stored.value(ch::Journal).toString(), notes);
        QCOMPARE(stored.value(ch::BookmarkNotes).toStringList(), mark.isEmpty() ? QStringList() : QStringList{mark});
        QCOMPARE(stored.value(ch::FeelingMeter).toInt(), feelings == 0 ? 9 : feelings);
    }

    void unreadableFiles_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not well-formed") << QByteArray("<Quilm><Journal><day date=\"2024-03-10\"></Quilm>");
        QTest::newRow("no day element") << QByteArray("<Quilm><Journal height_cm=\"170\"/></Quilm>");
    }

    // Nothing is restored from a file that is not well-formed or holds no day, not even the height.
    void unreadableFiles()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir files;
        const QString path = files.filePath(QStringLiteral("bad.xml"));
        QVERIFY(testfiles::writeFile(path, content));
        QVERIFY(!ImportJournal(path));
        QVERIFY(!ImportJournal(files.filePath(QStringLiteral("absent.xml"))));
        QCOMPARE(p_profile->GetMachines(MT_JOURNAL).size(), 0);
        QCOMPARE(p_profile->user->height(), 0.0);
    }

    // A day that cannot be stored makes the import report failure, and the session stays changed
    // for the next save.
    void failedStoreIsReported()
    {
        QVERIFY(m_p->db.exec(QStringLiteral(
            "CREATE TRIGGER refuse BEFORE INSERT ON session_settings BEGIN SELECT RAISE(ABORT, 'refused'); END")));
        QTemporaryDir files;
        const QString path = writeJournalFile(files.path(),
            QStringLiteral("<day date=\"%1\" weight=\"75\"/>").arg(kFirstNight.toString(Qt::ISODate)));
        QVERIFY(!ImportJournal(path));
        Session *s = GetOrCreateJournalSession(kFirstNight);
        QVERIFY(s->IsChanged());
        QCOMPARE(s->settings().value(ch::Weight).toDouble(), 75.0);
        QVERIFY(!DatabaseManager::instance().isInTransaction());
    }
};

QUILM_TEST_MAIN(TestJournal)
#include "tst_journal.moc"
