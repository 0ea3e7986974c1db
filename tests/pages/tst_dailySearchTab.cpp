#include <QtTest>

#include "pages/daily.h"
#include "pages/dailySearchTab.h"
#include "pages/gPushButton.h"

#include "DormLib/model/day.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/channelList.h"
#include "DormLib/schema/eventList.h"
#include "DormLib/schema/schema.h"

#include "support/dayFixture.h"
#include "support/logCapture.h"
#include "support/testFiles.h"
#include "support/testMain.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>

#include <memory>

namespace {

constexpr qint64 kMinute = 60000;
constexpr qint64 kHour = 3600000;

QDate march(int day)
{
    return QDate(2024, 3, day);
}

// 22:00 UTC of the date plus ms.
qint64 evening(QDate date, qint64 ms = 0)
{
    return QDateTime(date, QTime(22, 0), QTimeZone::utc()).toMSecsSinceEpoch() + ms;
}

// A profile with CPAP, journal and oximeter machines whose days the tests file directly.
struct SearchProfile
{
    DayFixture base;

    // CPAP sessions one after another from 22:00, with 10 minutes between them.
    QList<Session *> cpapDay(QDate date, const QList<qint64> &lengths)
    {
        Day *day = base.profile->addDay(date);
        QList<Session *> sessions;
        qint64 start = evening(date);
        for (qint64 length : lengths) {
            Session *s = base.make(base.cpap, start, start + length);
            day->addSession(s);
            sessions.append(s);
            start += length + 10 * kMinute;
        }
        return sessions;
    }
    Session *journalDay(QDate date)
    {
        Day *day = base.profile->addDay(date);
        Session *s = base.make(base.journal, evening(date, -10 * kHour), evening(date, -9 * kHour));
        day->addSession(s);
        return s;
    }
    static EventList *addEvents(Session *s, ChannelID id, const QList<int> &seconds)
    {
        EventList *list = s->AddEventList(id, EventListType::Event);
        qint64 time = s->first() + kMinute;
        for (int value : seconds) {
            list->AddEvent(time, qint16(value));
            time += kMinute;
        }
        s->setCount(id, float(seconds.size()));
        return list;
    }
};

// The daily page's tab widget with its five tabs, the search tab on the last one.
struct SearchPage
{
    explicit SearchPage(Daily *daily)
    {
        for (const char *name : {"details", "events", "notes", "bookmarks"})
            tabs.addTab(new QWidget, QString::fromLatin1(name));
        page = new QWidget;
        tabs.addTab(page, QStringLiteral("search"));
        tab = std::make_unique<DailySearchTab>(daily, page, &tabs);
    }

    template <class T>
    T *child(const char *name) const
    {
        T *found = page->findChild<T *>(QString::fromLatin1(name));
        if (!found)
            qWarning() << "no child" << name;
        return found;
    }
    QPushButton *button(const char *name) const { return child<QPushButton>(name); }
    bool shown(const char *name) const { return child<QWidget>(name)->isVisibleTo(page); }
    QRadioButton *topic(const QString &text) const
    {
        auto *list = child<QListWidget>("topicList");
        for (int i = 0; i < list->count(); ++i) {
            auto *radio = qobject_cast<QRadioButton *>(list->itemWidget(list->item(i)));
            if (radio && radio->text() == text)
                return radio;
        }
        return nullptr;
    }
    QListWidgetItem *topicItem(const QString &text) const
    {
        auto *list = child<QListWidget>("topicList");
        for (int i = 0; i < list->count(); ++i) {
            if (list->itemWidget(list->item(i)) == topic(text))
                return list->item(i);
        }
        return nullptr;
    }
    QStringList topicTexts(bool visibleOnly) const
    {
        QStringList texts;
        auto *list = child<QListWidget>("topicList");
        for (int i = 0; i < list->count(); ++i) {
            auto *radio = qobject_cast<QRadioButton *>(list->itemWidget(list->item(i)));
            if (radio && (!visibleOnly || !list->item(i)->isHidden()))
                texts << radio->text();
        }
        return texts;
    }
    GPushButton *cell(int row, int column) const
    {
        return qobject_cast<GPushButton *>(child<QTableWidget>("resultTable")->cellWidget(row, column));
    }
    // The shown result rows: date and information text.
    QList<QPair<QDate, QString>> results() const
    {
        QList<QPair<QDate, QString>> rows;
        auto *table = child<QTableWidget>("resultTable");
        for (int row = 1; row < table->rowCount(); ++row) {
            if (!table->isRowHidden(row))
                rows.append({QDate::fromString(cell(row, 0)->text(), Qt::TextDate), cell(row, 1)->text()});
        }
        return rows;
    }
    QList<QDate> resultDates() const
    {
        QList<QDate> dates;
        for (const auto &row : results())
            dates.append(row.first);
        return dates;
    }

    // Match, the topic (and the apnea type when one is given), then the operation and the value.
    void chooseTopic(const QString &text, const QString &apneaType = QString())
    {
        // Right after "add another match?" the list is open already; Match would start over.
        if (!shown("topicList"))
            button("matchButton")->click();
        QRadioButton *radio = topic(text);
        QVERIFY2(radio, qPrintable(text));
        radio->click();
        if (!apneaType.isEmpty()) {
            QRadioButton *type = topic(apneaType);
            QVERIFY2(type, qPrintable(apneaType));
            QVERIFY(!topicItem(apneaType)->isHidden());
            type->click();
        }
    }
    void setOperation(const QString &op)
    {
        if (op.isEmpty())
            return;
        auto *operation = button("operationButton");
        if (op == QLatin1String("*?") || op == QLatin1String("==")) {
            if (operation->text() != op && (operation->text() == QLatin1String("*?") || operation->text() == QLatin1String("==")))
                operation->click();
            if (operation->text() == op)
                return;
        }
        auto *combo = child<QComboBox>("operationCombo");
        const int index = combo->findText(op);
        QVERIFY2(index >= 0, qPrintable(op));
        emit combo->activated(index);
        QCOMPARE(operation->text(), op);
    }
    void setValue(const QVariant &value)
    {
        if (value.typeId() == QMetaType::Int)
            child<QSpinBox>("intValue")->setValue(value.toInt());
        else if (value.typeId() == QMetaType::Double)
            child<QDoubleSpinBox>("doubleValue")->setValue(value.toDouble());
        else if (value.typeId() == QMetaType::QString)
            QTest::keyClicks(child<QLineEdit>("stringValue"), value.toString());
    }

    QTabWidget tabs;
    QWidget *page = nullptr;
    std::unique_ptr<DailySearchTab> tab;
};

} // namespace

class tst_dailySearchTab : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startsReady();
    void findsDates_data();
    void findsDates();
    void dayFailingSecondMatchNotListed();
    void summaryLine();
    void thirtyPerPassThenContinue();
    void noCpapDaysSearchesNothing();
    void apneaChoiceShowsApneaTypes();
    void daysSkippedHiddenOnceSecondMatch();
    void disabledSessionsAbsentInClinicalMode();
    void eventTopicOnceByName();
    void textOperationToggles();
    void resultClickSwitchesTab();
    void writesPicture();

private:
    // Seven dates, 4 to 10 March 2024; the 7th has no data, the 6th only a journal.
    void fillWeek();

    std::unique_ptr<SearchProfile> m_profile;
    std::unique_ptr<Daily> m_daily;
};

void tst_dailySearchTab::init()
{
    m_profile = std::make_unique<SearchProfile>();
    m_daily = std::make_unique<Daily>(nullptr);
}

void tst_dailySearchTab::cleanup()
{
    m_daily.reset();
    m_profile.reset();
}

void tst_dailySearchTab::fillWeek()
{
    SearchProfile &p = *m_profile;
    // 10th: three sessions of 3, 40 and 300 minutes, no events.
    p.cpapDay(march(10), {3 * kMinute, 40 * kMinute, 300 * kMinute});
    // 9th: 40 obstructive apneas in a session just short of 8 hours: AHI 5.004.
    Session *ninth = p.cpapDay(march(9), {28776978}).first();
    ninth->setCount(ch::Obstructive, 40);
    // 8th: a disabled 2-hour session and an enabled one of 4 hours; notes and weight.
    const QList<Session *> eighth = p.cpapDay(march(8), {2 * kHour, 4 * kHour});
    eighth.first()->setEnabled(false);
    Session *notes8 = p.journalDay(march(8));
    notes8->settings()[ch::Journal] = QStringLiteral("<p>Took a <b>3.5 mg</b>   pill</p>");
    notes8->settings()[ch::Weight] = 80.0;
    // 7th: nothing at all. 6th: a journal with four bookmarks only.
    Session *marks6 = p.journalDay(march(6));
    marks6->settings()[ch::BookmarkStart] = QVariantList{1, 2, 3, 4};
    marks6->settings()[ch::BookmarkNotes] =
        QStringList{QStringLiteral("mask leak at 2am"), QStringLiteral("a big bag"), QStringLiteral("A*B literal"),
                    QStringLiteral("(x) marks")};
    marks6->settings()[ch::LastUpdated] = QDateTime(march(7), QTime(8, 30));
    // 5th: 6 hours with obstructive apneas of 20, 30 and 41 s and a hypopnea of 27 s.
    Session *fifth = p.cpapDay(march(5), {6 * kHour}).first();
    SearchProfile::addEvents(fifth, ch::Obstructive, {20, 30, 41});
    SearchProfile::addEvents(fifth, ch::Hypopnea, {27});
    // 4th: 70 apneas in 7 hours (AHI 10); notes, feelings and an empty bookmark list.
    Session *fourth = p.cpapDay(march(4), {7 * kHour}).first();
    fourth->setCount(ch::Obstructive, 70);
    Session *notes4 = p.journalDay(march(4));
    notes4->settings()[ch::Journal] = QStringLiteral("<p>Slept\n   well, 325 mg</p>");
    notes4->settings()[ch::FeelingMeter] = 70;
    notes4->settings()[ch::BookmarkStart] = QVariantList();
    notes4->settings()[ch::BookmarkNotes] = QStringList();
}

void tst_dailySearchTab::startsReady()
{
    fillWeek();
    SearchPage page(m_daily.get());
    QVERIFY(page.shown("helpButton"));
    QCOMPARE(page.button("helpButton")->text(), QStringLiteral("Help"));
    QVERIFY(!page.shown("helpText"));
    QVERIFY(page.shown("matchButton"));
    QVERIFY(page.shown("clearButton"));
    QVERIFY(!page.shown("addMatchButton"));
    QVERIFY(!page.shown("startButton"));
    QVERIFY(page.shown("commandRow"));
    QVERIFY(page.button("commandButton")->text().isEmpty());
    QVERIFY(!page.shown("topicList"));
    QVERIFY(!page.shown("progressBar"));
    QVERIFY(!page.shown("summaryRow"));
    QVERIFY(page.page->findChildren<QLabel *>().size() == 1); // only the units label, no match labels
    auto *table = page.child<QTableWidget>("resultTable");
    for (int row = 0; row < table->rowCount(); ++row)
        QVERIFY(table->isRowHidden(row));
    QCOMPARE(page.cell(0, 0)->text(), QStringLiteral("DATE\nJumps to Date"));

    page.button("helpButton")->click();
    QVERIFY(page.shown("helpText"));
    QCOMPARE(page.button("helpButton")->text(), QStringLiteral("Click HERE to close Help"));
}

void tst_dailySearchTab::findsDates_data()
{
    QTest::addColumn<QString>("topic");
    QTest::addColumn<QString>("apneaType");
    QTest::addColumn<QString>("op");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QList<int>>("days");
    QTest::addColumn<QString>("firstInfo");

    const QVariant none;
    const QString oa = QStringLiteral("Obstructive Apnea (OA)");
    QTest::newRow("more than 2 sessions") << "Number of Sessions" << "" << "> " << QVariant(2) << QList<int>{10} << "3";
    QTest::newRow("one session") << "Number of Sessions" << "" << "==" << QVariant(1) << QList<int>{9, 8, 5, 4} << "1";
    // A date with only a journal is searched: it has no sessions.
    QTest::newRow("no sessions") << "Number of Sessions" << "" << "==" << QVariant(0) << QList<int>{6} << "0";
    QTest::newRow("AHI 5.004 equals 5") << "AHI " << "" << "==" << QVariant(5.0) << QList<int>{9} << "5.00";
    QTest::newRow("AHI 5.004 not above 5") << "AHI " << "" << "> " << QVariant(5.0) << QList<int>{4} << "10.00";
    QTest::newRow("AHI below 1") << "AHI " << "" << "< " << QVariant(1.0) << QList<int>{10, 8, 6, 5} << "0.00";
    QTest::newRow("short session") << "Session Duration" << "" << "< " << QVariant(5.0) << QList<int>{10} << "0:03:00";
    QTest::newRow("long session") << "Session Duration" << "" << "> " << QVariant(5.0) << QList<int>{10, 9, 8, 5, 4}
                                  << "5:00:00";
    QTest::newRow("short night") << "Daily Duration" << "" << "< " << QVariant(5.0) << QList<int>{8, 6} << "4:00:00";
    QTest::newRow("disabled sessions") << "Disabled Sessions" << "" << "" << none << QList<int>{8} << "";
    QTest::newRow("days skipped") << "Days Skipped" << "" << "" << none << QList<int>{7} << "";
    QTest::newRow("journal") << "Journal" << "" << "" << none << QList<int>{8, 6, 4} << " NW";
    QTest::newRow("notes") << "Notes" << "" << "" << none << QList<int>{8, 4} << "Took a 3.5 mg pill";
    QTest::newRow("notes containing dot") << "Notes containing" << "" << "" << QVariant(QStringLiteral("3.5"))
                                          << QList<int>{8} << "Took a 3.5 mg pill";
    QTest::newRow("notes containing any case") << "Notes containing" << "" << "" << QVariant(QStringLiteral("SLEPT W"))
                                               << QList<int>{4} << "Slept well, 325 mg";
    // The asterisk is no wildcard here, whatever operation is shown.
    QTest::newRow("notes containing asterisk") << "Notes containing" << "" << "*?" << QVariant(QStringLiteral("t*p"))
                                               << QList<int>{} << "";
    QTest::newRow("bookmarks") << "Bookmarks" << "" << "" << none << QList<int>{6, 4} << "mask leak at 2am";
    QTest::newRow("bookmarks wildcard") << "Bookmarks containing" << "" << "*?" << QVariant(QStringLiteral("a*b"))
                                        << QList<int>{6} << "a big bag";
    QTest::newRow("bookmarks contains") << "Bookmarks containing" << "" << "==" << QVariant(QStringLiteral("a*b"))
                                        << QList<int>{6} << "A*B literal";
    QTest::newRow("bookmarks one character") << "Bookmarks containing" << "" << "*?" << QVariant(QStringLiteral("m?sk"))
                                             << QList<int>{6} << "mask leak at 2am";
    QTest::newRow("bookmarks parentheses") << "Bookmarks containing" << "" << "*?" << QVariant(QStringLiteral("(x"))
                                           << QList<int>{6} << "(x) marks";
    QTest::newRow("bookmarks alternation is literal")
        << "Bookmarks containing" << "" << "*?" << QVariant(QStringLiteral("zzz|a")) << QList<int>{} << "";
    QTest::newRow("bookmarks class is literal")
        << "Bookmarks containing" << "" << "*?" << QVariant(QStringLiteral("[a-z]")) << QList<int>{} << "";
    QTest::newRow("longest apneas") << "Apnea Length" << "All Apnea" << "" << none << QList<int>{5} << "OA:41 H:27 ";
    QTest::newRow("longest obstructive") << "Apnea Length" << oa << "" << none << QList<int>{5} << "OA:41 ";
    QTest::newRow("apneas of 42 s") << "Apnea Length" << "All Apnea" << ">=" << QVariant(42) << QList<int>{} << "";
    QTest::newRow("obstructive events") << oa << "" << "> " << QVariant(0) << QList<int>{9, 5, 4} << "40";
}

void tst_dailySearchTab::findsDates()
{
    QFETCH(QString, topic);
    QFETCH(QString, apneaType);
    QFETCH(QString, op);
    QFETCH(QVariant, value);
    QFETCH(QList<int>, days);
    QFETCH(QString, firstInfo);

    fillWeek();
    SearchPage page(m_daily.get());
    page.tab->addEventTopic(int(ch::Obstructive), schema::channel[ch::Obstructive].fullname());
    page.chooseTopic(topic, apneaType);
    page.setValue(value);
    page.setOperation(op);
    if (page.shown("startButton") && page.button("startButton")->isEnabled()
        && page.button("startButton")->text() == QLatin1String("Start Search"))
        page.button("startButton")->click();

    QList<QDate> expected;
    for (int day : days)
        expected.append(march(day));
    QCOMPARE(page.resultDates(), expected);
    if (!days.isEmpty())
        QCOMPARE(page.results().first().second, firstInfo + QStringLiteral("  "));
    QCOMPARE(page.button("startButton")->text(), days.isEmpty() ? QStringLiteral("No Matches")
                                                                 : QStringLiteral("End of Search"));
}

void tst_dailySearchTab::dayFailingSecondMatchNotListed()
{
    fillWeek();
    SearchPage page(m_daily.get());
    page.chooseTopic(QStringLiteral("Number of Sessions"));
    page.setOperation(QStringLiteral("=="));
    page.setValue(1);
    page.button("addMatchButton")->click();
    page.chooseTopic(QStringLiteral("AHI "));
    page.setValue(5.0);
    page.button("startButton")->click();

    // One session on the 9th, 8th, 5th and 4th; only the 4th has an AHI above 5.
    QCOMPARE(page.resultDates(), QList<QDate>{march(4)});
    QCOMPARE(page.results().first().second, QStringLiteral("1  10.00  "));
    QStringList labels;
    for (QLabel *label : page.page->findChildren<QLabel *>()) {
        if (label->isVisibleTo(page.page) && label->objectName().isEmpty())
            labels << label->text();
    }
    QCOMPARE(labels, (QStringList{QStringLiteral("Number of Sessions == 1  Sessions "),
                                  QStringLiteral("AHI  >  5  EventsPerHour ")}));
}

void tst_dailySearchTab::summaryLine()
{
    fillWeek();
    SearchPage page(m_daily.get());
    page.chooseTopic(QStringLiteral("AHI "));
    page.button("startButton")->click();

    QVERIFY(page.shown("summaryRow"));
    QCOMPARE(page.button("summaryProgress")->text(), QStringLiteral("7/7 Skip:1 days"));
    QCOMPARE(page.button("summaryFound")->text(), QStringLiteral("Found 1 "));
    QVERIFY(page.shown("summaryMinMax"));
    QCOMPARE(page.button("summaryMinMax")->text(), QStringLiteral("0.00 / 10.00"));
    QCOMPARE(page.child<QProgressBar>("progressBar")->value(), 7);

    // Apnea lengths show their bounds in whole seconds, kept only while one type is searched.
    const QString oa = schema::channel[ch::Obstructive].fullname();
    page.tab->addEventTopic(int(ch::Obstructive), oa);
    page.button("clearButton")->click();
    page.chooseTopic(QStringLiteral("Apnea Length"), oa);
    page.button("startButton")->click();
    QCOMPARE(page.button("summaryMinMax")->text(), QStringLiteral("20 / 41"));
    QVERIFY(page.shown("summaryMinMax"));

    page.button("clearButton")->click();
    page.chooseTopic(QStringLiteral("Apnea Length"), QStringLiteral("All Apnea"));
    page.button("startButton")->click();
    QVERIFY(!page.shown("summaryMinMax"));
    QCOMPARE(page.button("summaryFound")->text(), QStringLiteral("Found 1 "));
}

void tst_dailySearchTab::thirtyPerPassThenContinue()
{
    // 71 dates from 1 January 2024, each with one session, except 25 January.
    const QDate first(2024, 1, 1);
    const QDate gap(2024, 1, 25);
    for (int i = 0; i < 71; ++i) {
        const QDate date = first.addDays(i);
        if (date != gap)
            m_profile->cpapDay(date, {kHour});
    }
    const QDate last = first.addDays(70);
    SearchPage page(m_daily.get());
    page.chooseTopic(QStringLiteral("Number of Sessions"));
    page.setOperation(QStringLiteral("=="));
    page.setValue(1);
    page.button("startButton")->click();

    QList<QDate> pass = page.resultDates();
    QCOMPARE(pass.size(), 30);
    QCOMPARE(pass.first(), last);
    QCOMPARE(pass.last(), last.addDays(-29));
    QCOMPARE(page.button("startButton")->text(), QStringLiteral("Continue Search"));
    QVERIFY(page.button("startButton")->isEnabled());
    QCOMPARE(page.button("summaryProgress")->text(), QStringLiteral("30/71 days"));
    QCOMPARE(page.button("summaryFound")->text(), QStringLiteral("Found 30 "));

    // The next pass starts the day after the 30th result and steps over the day without data.
    page.button("startButton")->click();
    pass = page.resultDates();
    QCOMPARE(pass.size(), 30);
    QCOMPARE(pass.first(), last.addDays(-30));
    QVERIFY(!pass.contains(gap));
    QCOMPARE(pass.last(), last.addDays(-60));
    QCOMPARE(page.button("summaryProgress")->text(), QStringLiteral("61/71 Skip:1 days"));
    QCOMPARE(page.button("summaryFound")->text(), QStringLiteral("Found 60 "));

    page.button("startButton")->click();
    pass = page.resultDates();
    QCOMPARE(pass.size(), 10);
    QCOMPARE(pass.first(), last.addDays(-61));
    QCOMPARE(pass.last(), first);
    QCOMPARE(page.button("startButton")->text(), QStringLiteral("End of Search"));
    QVERIFY(!page.button("startButton")->isEnabled());
    QCOMPARE(page.button("summaryProgress")->text(), QStringLiteral("71/71 Skip:1 days"));
    QCOMPARE(page.button("summaryFound")->text(), QStringLiteral("Found 70 "));
    QCOMPARE(page.button("summaryMinMax")->text(), QStringLiteral("1 / 1"));
}

void tst_dailySearchTab::noCpapDaysSearchesNothing()
{
    SearchPage page(m_daily.get());
    LogCapture log;
    page.chooseTopic(QStringLiteral("Number of Sessions"));
    page.button("startButton")->click();
    QVERIFY(page.resultDates().isEmpty());
    QCOMPARE(log.texts(QtWarningMsg).filter(QStringLiteral("DailySearchTab::find invalid date.")).size(), 1);
}

void tst_dailySearchTab::apneaChoiceShowsApneaTypes()
{
    fillWeek();
    SearchPage page(m_daily.get());
    const QString oa = schema::channel[ch::Obstructive].fullname();
    const QString flow = schema::channel[ch::FlowLimit].fullname();
    page.tab->addEventTopic(int(ch::Obstructive), oa);
    page.tab->addEventTopic(int(ch::FlowLimit), flow);

    page.button("matchButton")->click();
    QVERIFY(page.shown("topicList"));
    QVERIFY(!page.topicTexts(true).contains(QStringLiteral("All Apnea")));
    QVERIFY(page.topicTexts(true).contains(flow));
    page.topic(QStringLiteral("Apnea Length"))->click();
    // Event topics come after the fixed ones.
    QCOMPARE(page.topicTexts(true), (QStringList{QStringLiteral("All Apnea"), oa}));

    page.topic(oa)->click();
    QCOMPARE(page.button("commandButton")->text(), oa);
    QCOMPARE(page.button("operationButton")->text(), QStringLiteral(">="));
    QCOMPARE(page.child<QSpinBox>("intValue")->value(), 25);
    QCOMPARE(page.child<QLabel>("unitsLabel")->text(), QStringLiteral(" Seconds"));
}

void tst_dailySearchTab::daysSkippedHiddenOnceSecondMatch()
{
    fillWeek();
    SearchPage page(m_daily.get());
    page.button("matchButton")->click();
    QVERIFY(page.topicTexts(true).contains(QStringLiteral("Days Skipped")));
    page.topic(QStringLiteral("AHI "))->click();
    page.button("addMatchButton")->click();
    QVERIFY(page.shown("topicList"));
    QVERIFY(!page.topicTexts(true).contains(QStringLiteral("Days Skipped")));
    QVERIFY(page.topicTexts(true).contains(QStringLiteral("Notes")));

    // Clear starts over with a single match.
    page.button("clearButton")->click();
    page.button("matchButton")->click();
    QVERIFY(page.topicTexts(true).contains(QStringLiteral("Days Skipped")));
}

void tst_dailySearchTab::disabledSessionsAbsentInClinicalMode()
{
    fillWeek();
    {
        SearchPage page(m_daily.get());
        QVERIFY(page.topicTexts(false).contains(QStringLiteral("Disabled Sessions")));
    }
    m_profile->base.setClinicalMode(true);
    SearchPage page(m_daily.get());
    QVERIFY(!page.topicTexts(false).contains(QStringLiteral("Disabled Sessions")));
    QVERIFY(page.topicTexts(false).contains(QStringLiteral("Number of Sessions")));
}

void tst_dailySearchTab::eventTopicOnceByName()
{
    fillWeek();
    SearchPage page(m_daily.get());
    const int before = page.topicTexts(false).size();
    page.tab->addEventTopic(int(ch::Obstructive), QStringLiteral("Some Event"));
    page.tab->addEventTopic(int(ch::Hypopnea), QStringLiteral("Some Event"));
    page.tab->addEventTopic(int(ch::Obstructive), QStringLiteral("Some Event"));
    const QStringList texts = page.topicTexts(false);
    QCOMPARE(texts.size(), before + 1);
    QCOMPARE(texts.last(), QStringLiteral("Some Event"));
}

void tst_dailySearchTab::textOperationToggles()
{
    fillWeek();
    SearchPage page(m_daily.get());
    page.chooseTopic(QStringLiteral("Bookmarks containing"));
    auto *operation = page.button("operationButton");
    QCOMPARE(operation->text(), QStringLiteral("*?"));
    QVERIFY(page.shown("stringValue"));
    operation->click();
    QCOMPARE(operation->text(), QStringLiteral("=="));
    QVERIFY(!page.shown("operationCombo"));
    operation->click();
    QCOMPARE(operation->text(), QStringLiteral("*?"));

    // A numeric topic opens the combo instead.
    page.button("clearButton")->click();
    page.chooseTopic(QStringLiteral("Session Duration"));
    QCOMPARE(operation->text(), QStringLiteral("< "));
    operation->click();
    QVERIFY(page.shown("operationCombo"));
    page.child<QComboBox>("operationCombo")->setCurrentIndex(1);
    emit page.child<QComboBox>("operationCombo")->activated(1);
    QCOMPARE(operation->text(), QStringLiteral("> "));
    QVERIFY(!page.shown("operationCombo"));
}

void tst_dailySearchTab::resultClickSwitchesTab()
{
    fillWeek();
    SearchPage page(m_daily.get());
    page.tabs.setCurrentIndex(4);
    page.chooseTopic(QStringLiteral("Apnea Length"), QStringLiteral("All Apnea"));
    page.button("startButton")->click();
    QCOMPARE(page.resultDates(), QList<QDate>{march(5)});

    GPushButton *date = page.cell(1, 0);
    GPushButton *info = page.cell(1, 1);
    const qint64 emptyKey = date->icon().cacheKey();
    QCOMPARE(info->icon().cacheKey(), emptyKey);

    date->click();
    QCOMPARE(page.tabs.currentIndex(), 4);
    QVERIFY(date->icon().cacheKey() != emptyKey);
    QCOMPARE(info->icon().cacheKey(), emptyKey);

    info->click();
    QCOMPARE(page.tabs.currentIndex(), 1);
    QCOMPARE(info->icon().cacheKey(), date->icon().cacheKey());

    // The header row is no result.
    page.tabs.setCurrentIndex(4);
    page.cell(0, 1)->click();
    QCOMPARE(page.tabs.currentIndex(), 4);
}

void tst_dailySearchTab::writesPicture()
{
    fillWeek();
    SearchPage page(m_daily.get());
    page.tab->addEventTopic(int(ch::Obstructive), schema::channel[ch::Obstructive].fullname());
    page.chooseTopic(QStringLiteral("Number of Sessions"));
    page.setOperation(QStringLiteral(">="));
    page.setValue(1);
    page.button("startButton")->click();
    page.cell(2, 1)->click();

    page.tabs.setAttribute(Qt::WA_DontShowOnScreen);
    page.tabs.resize(520, 760);
    page.tabs.setCurrentIndex(4);
    page.tabs.show();
    QVERIFY(page.tabs.grab().save(testfiles::picturePath(QStringLiteral("dailySearchTab.png"))));

    page.button("clearButton")->click();
    page.button("matchButton")->click();
    QVERIFY(page.tabs.grab().save(testfiles::picturePath(QStringLiteral("dailySearchTopics.png"))));
}

QUILM_TEST_MAIN(tst_dailySearchTab)
#include "tst_dailySearchTab.moc"
