#include "dailyFixture.h"

#include "support/isolatedSettings.h"
#include "support/testDatabase.h"
#include "support/testMain.h"

#include "pages/daily.h"

#include "DormLib/common/prompts.h"
#include "DormLib/model/clockCorrections.h"
#include "DormLib/profiles/generalProfileSettings.h"
#include "DormLib/profiles/journal.h"
#include "DormLib/profiles/userInfo.h"
#include "DormLib/profiles/viewSettings.h"
#include "graphs/gGraph.h"
#include "graphs/gGraphView.h"

#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFocusEvent>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QToolButton>

namespace {

const QDate kNight(2024, 3, 9);
const QDate kOtherNight(2024, 3, 12);

void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// Leaves the shown date for another and comes back, as the calendar would.
void leaveAndReturn(Daily &page, QDate date, QDate other)
{
    page.LoadDate(other);
    settle();
    QCOMPARE(page.shownDate(), other);
    page.LoadDate(date);
    settle();
    QCOMPARE(page.shownDate(), date);
}

template <class W>
W *child(const Daily &page, const char *name)
{
    return page.findChild<W *>(QString::fromLatin1(name));
}

Session *journalOf(QDate date)
{
    Day *day = p_profile->GetDay(date, MT_JOURNAL);
    return day ? day->firstSession(MT_JOURNAL) : nullptr;
}

QVariant journalValue(QDate date, ChannelID code)
{
    Session *session = journalOf(date);
    return session ? session->settings().value(code) : QVariant();
}

// Rows of the journal session's settings in the database, by channel.
int storedRows(const DailyProfile &fixture, Session *session, ChannelID code)
{
    return fixture.stored->db()
        .scalar(QStringLiteral("SELECT COUNT(*) FROM session_settings WHERE session_id = ? AND channel_id = ?"),
                {session->databaseId(), code})
        .toInt();
}

int journalSessionRows(const DailyProfile &fixture)
{
    return fixture.stored->db()
        .scalar(QStringLiteral("SELECT COUNT(*) FROM sessions s JOIN machines m ON m.id = s.machine_id "
                               "WHERE m.machine_type = ?"),
                {int(MT_JOURNAL)})
        .toInt();
}

// The notes of the page at kNight read "slept soundly", the cursor inside the second word and
// nothing selected: a formatting button acts on that word.
QTextEdit *notesWithCursorInWord(Daily &page)
{
    page.LoadDate(kNight);
    settle();
    auto *notes = child<QTextEdit>(page, "JournalNotes");
    notes->setPlainText(QStringLiteral("slept soundly"));
    QTextCursor cursor(notes->document());
    cursor.setPosition(9);
    notes->setTextCursor(cursor);
    return notes;
}

QTextCharFormat formatAt(const QTextEdit *notes, int position)
{
    QTextCursor at(notes->document());
    at.setPosition(position);
    return at.charFormat();
}

QString hhmmss(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("HH:mm:ss"));
}

} // namespace

// The notes and bookmarks tabs: what they store in the date's journal session and show again.
class tst_dailyJournal : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void notesAreKeptAsTyped();
    void notesFormatting_data();
    void notesFormatting();
    void notesColourAndSize_data();
    void notesColourAndSize();
    void emptyNotesAreRemoved_data();
    void emptyNotesAreRemoved();
    void unchangedNotesMarkNothing();
    void notesAreStoredWhenTheEditorIsLeft();
    void weightAndBmi_data();
    void weightAndBmi();
    void weightZeroRemovesIt();
    void feelings_data();
    void feelings();
    void feelingsScaleSwitchKeepsValue();
    void emptiedJournalIsDeletedWhenLeft();
    void visitingLeavesNoJournal();
    void bookmarksShiftByClockCorrection();
    void bookmarkNotesEditAndRemove();
    void bookmarkListsOfUnequalLength();
    void choosingABookmarkShowsIt_data();
    void choosingABookmarkShowsIt();
    void journalSessionLookup();

private:
    IsolatedSettings m_settings;
    std::unique_ptr<DailyProfile> m_fixture;
    CPAP *m_cpap = nullptr;
};

void tst_dailyJournal::initTestCase()
{
    QVERIFY(m_settings.install(QStringLiteral("tst_dailyJournal")));
    StoredProfile::prepareProcess();
}

void tst_dailyJournal::cleanupTestCase()
{
    StoredProfile::finishProcess();
}

// Two CPAP nights, a metric profile of a user 180 cm tall.
void tst_dailyJournal::init()
{
    m_fixture = std::make_unique<DailyProfile>();
    QVERIFY(m_fixture->open());
    m_cpap = m_fixture->addMachine<CPAP>(QStringLiteral("C1"));
    m_fixture->addNight(m_cpap, kNight, {QStringLiteral("FlowRate")});
    m_fixture->addNight(m_cpap, kOtherNight, {QStringLiteral("FlowRate")});
    m_fixture->profile()->general->setUnitSystem(1);
    m_fixture->profile()->user->setHeight(180);
}

void tst_dailyJournal::cleanup()
{
    sidePanelHtmlParts = {};
    m_fixture.reset();
}

void tst_dailyJournal::notesAreKeptAsTyped()
{
    Daily page(nullptr);
    page.LoadDate(kNight);
    settle();
    auto *notes = child<QTextEdit>(page, "JournalNotes");
    // Markup typed by the user is text, not formatting.
    const QString typed = QStringLiteral("Mask <b>leaked</b> & woke at 3");
    notes->setFocus();
    QTest::keyClicks(notes, typed);

    leaveAndReturn(page, kNight, kOtherNight);
    QCOMPARE(notes->toPlainText(), typed);
    const QString stored = journalValue(kNight, ch::Journal).toString();
    QVERIFY(stored.contains(QStringLiteral("Mask &lt;b&gt;leaked&lt;/b&gt; &amp; woke at 3")));
    QCOMPARE(QTextDocumentFragment::fromHtml(stored).toPlainText(), typed);
    QCOMPARE(storedRows(*m_fixture, journalOf(kNight), ch::Journal), 1);

    // HTML handed to the page is shown as formatting.
    page.set_NotesUI(QStringLiteral("<p>A <b>bold</b> night</p>"));
    QCOMPARE(notes->toPlainText(), QStringLiteral("A bold night"));
    page.clearJournalNotes();
    QVERIFY(notes->document()->isEmpty());
}

void tst_dailyJournal::notesFormatting_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QVariant>("once");
    QTest::addColumn<QVariant>("twice");

    QTest::newRow("bold") << "JournalNotesBold"
                          << "weight" << QVariant(700) << QVariant(400);
    QTest::newRow("italic") << "JournalNotesItalic"
                            << "italic" << QVariant(true) << QVariant(false);
    QTest::newRow("underline") << "JournalNotesUnderline"
                               << "underline" << QVariant(true) << QVariant(false);
}

void tst_dailyJournal::notesFormatting()
{
    QFETCH(QString, button);
    QFETCH(QString, property);
    QFETCH(QVariant, once);
    QFETCH(QVariant, twice);

    Daily page(nullptr);
    QTextEdit *notes = notesWithCursorInWord(page);
    const auto formatOf = [notes](int position) {
        const QTextCharFormat format = formatAt(notes, position);
        return QVariantMap{{QStringLiteral("weight"), format.fontWeight()},
                           {QStringLiteral("italic"), format.fontItalic()},
                           {QStringLiteral("underline"), format.fontUnderline()}};
    };
    auto *toolButton = page.findChild<QToolButton *>(button);
    QVERIFY(toolButton);
    toolButton->click();
    QCOMPARE(formatOf(10).value(property), once);
    QCOMPARE(formatOf(3).value(property), formatOf(0).value(property));
    QVERIFY(formatOf(3).value(property) != once);
    toolButton->click();
    QCOMPARE(formatOf(10).value(property), twice);
}

void tst_dailyJournal::notesColourAndSize_data()
{
    QTest::addColumn<bool>("someone");
    QTest::addColumn<QColor>("colour"); // invalid: the dialog is cancelled

    QTest::newRow("colour chosen") << true << QColor(Qt::red);
    QTest::newRow("dialog cancelled") << true << QColor();
    QTest::newRow("nobody to ask") << false << QColor(Qt::red);
}

void tst_dailyJournal::notesColourAndSize()
{
    QFETCH(bool, someone);
    QFETCH(QColor, colour);

    Daily page(nullptr);
    QTextEdit *notes = notesWithCursorInWord(page);

    auto *sizes = child<QComboBox>(page, "JournalNotesFontsize");
    emit sizes->activated(2);
    QCOMPARE(formatAt(notes, 10).fontPointSize(), 20.0);
    QVERIFY(formatAt(notes, 3).fontPointSize() != 20.0);

    Prompts::setInteractive(someone);
    bool asked = false;
    QTimer::singleShot(0, [&asked, colour] {
        auto *dialog = qobject_cast<QColorDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        asked = true;
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Pick a Color"));
        QCOMPARE(dialog->currentColor(), QColor(Qt::black));
        if (colour.isValid()) {
            dialog->setCurrentColor(colour);
            dialog->accept();
        } else {
            dialog->reject();
        }
    });
    auto *button = child<QToolButton>(page, "JournalNotesColour");
    const QColor buttonText = button->palette().color(QPalette::ButtonText);
    button->click();
    Prompts::resetInteractive();
    QCOMPARE(asked, someone);

    const bool applied = someone && colour.isValid();
    QCOMPARE(formatAt(notes, 10).foreground().color() == colour, applied);
    QCOMPARE(button->palette().color(QPalette::ButtonText), applied ? colour : buttonText);
    // Only the word takes the colour, and it keeps its size.
    QVERIFY(formatAt(notes, 3).foreground().color() != colour || !applied);
    QCOMPARE(formatAt(notes, 10).fontPointSize(), 20.0);
}

void tst_dailyJournal::emptyNotesAreRemoved_data()
{
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("kept");

    QTest::newRow("cleared") << QString() << false;
    QTest::newRow("blank lines are notes") << QStringLiteral("\n\n") << true;
}

void tst_dailyJournal::emptyNotesAreRemoved()
{
    QFETCH(QString, second);
    QFETCH(bool, kept);

    Daily page(nullptr);
    page.LoadDate(kNight);
    settle();
    page.set_JournalWeight(kNight, 80.0);
    auto *notes = child<QTextEdit>(page, "JournalNotes");
    notes->setPlainText(QStringLiteral("first notes"));
    leaveAndReturn(page, kNight, kOtherNight);
    QVERIFY(journalValue(kNight, ch::Journal).isValid());

    notes->setPlainText(second);
    leaveAndReturn(page, kNight, kOtherNight);
    QCOMPARE(journalValue(kNight, ch::Journal).isValid(), kept);
    QCOMPARE(storedRows(*m_fixture, journalOf(kNight), ch::Journal), kept ? 1 : 0);
    QCOMPARE(journalValue(kNight, ch::Weight).toDouble(), 80.0);
}

void tst_dailyJournal::unchangedNotesMarkNothing()
{
    Daily page(nullptr);
    page.LoadDate(kNight);
    settle();
    auto *notes = child<QTextEdit>(page, "JournalNotes");
    notes->setHtml(QStringLiteral("<p>Dry <i>mouth</i></p>"));
    leaveAndReturn(page, kNight, kOtherNight);
    Session *journal = journalOf(kNight);
    QVERIFY(journal);
    QVERIFY(!journal->IsChanged());

    page.set_JournalNotesHtml(kNight, notes->toHtml());
    QVERIFY(!journal->IsChanged());
    // Without notes nothing is made for them.
    notes->clear();
    page.set_JournalNotesHtml(kOtherNight, notes->toHtml());
    QVERIFY(!journalOf(kOtherNight) || !journalOf(kOtherNight)->IsChanged());
}

void tst_dailyJournal::notesAreStoredWhenTheEditorIsLeft()
{
    Daily page(nullptr);
    page.LoadDate(kNight);
    settle();
    auto *notes = child<QTextEdit>(page, "JournalNotes");
    notes->setPlainText(QStringLiteral("headache"));
    QVERIFY(!journalValue(kNight, ch::Journal).isValid());

    QFocusEvent focusOut(QEvent::FocusOut);
    QCoreApplication::sendEvent(notes, &focusOut);
    QVERIFY(journalValue(kNight, ch::Journal).toString().contains(QStringLiteral("headache")));
    Session *journal = journalOf(kNight);
    QVERIFY(journal->databaseId() > 0);
    QCOMPARE(storedRows(*m_fixture, journal, ch::Journal), 1);
}

void tst_dailyJournal::weightAndBmi_data()
{
    QTest::addColumn<int>("units");
    QTest::addColumn<double>("height");
    QTest::addColumn<double>("entered");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<double>("kg");
    QTest::addColumn<QString>("bmi"); // empty: hidden and not stored

    QTest::newRow("metric") << 1 << 180.0 << 82.5 << " kg" << 82.5 << "B.M.I   25.46";
    QTest::newRow("pounds") << 2 << 180.0 << 154.3 << " lb" << 154.3 * 0.4535923898220062 << "B.M.I   21.60";
    QTest::newRow("units never chosen read as shown")
        << 0 << 180.0 << 154.3 << " lb" << 154.3 * 0.4535923898220062 << "B.M.I   21.60";
    QTest::newRow("no height, no BMI") << 1 << 0.0 << 70.0 << " kg" << 70.0 << QString();
}

void tst_dailyJournal::weightAndBmi()
{
    QFETCH(int, units);
    QFETCH(double, height);
    QFETCH(double, entered);
    QFETCH(QString, suffix);
    QFETCH(double, kg);
    QFETCH(QString, bmi);

    m_fixture->profile()->general->setUnitSystem(units);
    m_fixture->profile()->user->setHeight(height);
    int refreshed = 0;
    Daily page(nullptr);
    DailyHooks hooks;
    hooks.refreshOverview = [&refreshed] { ++refreshed; };
    page.setHooks(hooks);
    page.LoadDate(kNight);
    settle();

    auto *box = child<QDoubleSpinBox>(page, "weightSpinBox");
    auto *label = child<QLabel>(page, "BMIlabel");
    QCOMPARE(box->suffix(), suffix);
    refreshed = 0;
    box->setValue(entered);
    QVERIFY(refreshed > 0);
    QVERIFY(qAbs(journalValue(kNight, ch::Weight).toDouble() - kg) < 1e-9);
    QCOMPARE(journalValue(kNight, ch::BMI).isValid(), !bmi.isEmpty());
    QCOMPARE(!label->isHidden(), !bmi.isEmpty());
    if (!bmi.isEmpty())
        QCOMPARE(label->text(), bmi);

    leaveAndReturn(page, kNight, kOtherNight);
    QCOMPARE(box->value(), entered);
    QCOMPARE(box->suffix(), suffix);
    QCOMPARE(!label->isHidden(), !bmi.isEmpty());
    if (!bmi.isEmpty())
        QCOMPARE(label->text(), bmi);
    QCOMPARE(storedRows(*m_fixture, journalOf(kNight), ch::Weight), 1);
}

void tst_dailyJournal::weightZeroRemovesIt()
{
    Daily page(nullptr);
    page.LoadDate(kNight);
    settle();
    page.set_JournalNotesHtml(kNight, QStringLiteral("kept"));
    page.set_JournalWeight(kNight, 80.0);
    Session *journal = journalOf(kNight);
    QVERIFY(journal->settings().contains(ch::BMI));

    page.set_JournalWeight(kNight, 0.0);
    QVERIFY(!journal->settings().contains(ch::Weight));
    QVERIFY(!journal->settings().contains(ch::BMI));

    // Zero without a stored weight changes nothing.
    journal->setChanged(false);
    page.set_JournalWeight(kNight, 0.0);
    QVERIFY(!journal->IsChanged());
    // Nor does the same weight again.
    page.set_JournalWeight(kNight, 75.0);
    journal->setChanged(false);
    page.set_JournalWeight(kNight, 75.00001);
    QVERIFY(!journal->IsChanged());
    QCOMPARE(journal->settings().value(ch::Weight).toDouble(), 75.0);
}

void tst_dailyJournal::feelings_data()
{
    QTest::addColumn<bool>("zombieMode");
    QTest::addColumn<QString>("widget");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("stored"); // 0: no entry

    QTest::newRow("spin box 0 to 10") << false << "spin" << 7.5 << 75;
    QTest::newRow("spin box 0 to 100") << true << "spin" << 40.0 << 40;
    QTest::newRow("slider") << false << "slider" << 30.0 << 30;
    QTest::newRow("zero removes") << false << "spin" << 0.0 << 0;
}

void tst_dailyJournal::feelings()
{
    QFETCH(bool, zombieMode);
    QFETCH(QString, widget);
    QFETCH(double, value);
    QFETCH(int, stored);

    m_fixture->profile()->appearance->setZombieMode(zombieMode);
    Daily page(nullptr);
    page.LoadDate(kNight);
    settle();
    auto *spin = child<QDoubleSpinBox>(page, "ZombieSpinBox");
    auto *slider = child<QSlider>(page, "ZombieSlider");
    slider->setValue(55);
    QCOMPARE(journalValue(kNight, ch::FeelingMeter).toInt(), 55);
    if (widget == QLatin1String("spin"))
        spin->setValue(value);
    else
        slider->setValue(int(value));

    QCOMPARE(journalValue(kNight, ch::FeelingMeter).isValid(), stored != 0);
    if (stored)
        QCOMPARE(journalValue(kNight, ch::FeelingMeter).toInt(), stored);
    QCOMPARE(slider->value(), stored);
    QCOMPARE(spin->value(), zombieMode ? double(stored) : stored / 10.0);
    if (!stored)
        QCOMPARE(spin->text(), QStringLiteral("-"));
}

void tst_dailyJournal::feelingsScaleSwitchKeepsValue()
{
    Daily page(nullptr);
    page.LoadDate(kNight);
    settle();
    auto *spin = child<QDoubleSpinBox>(page, "ZombieSpinBox");
    auto *slider = child<QSlider>(page, "ZombieSlider");
    auto *units = child<QPushButton>(page, "Units10_100");
    QCOMPARE(units->text(), QStringLiteral("0 .. 10.0"));
    slider->setValue(60);
    QCOMPARE(spin->value(), 6.0);

    units->click();
    QVERIFY(m_fixture->profile()->appearance->zombieMode());
    QCOMPARE(units->text(), QStringLiteral("0 .. 100"));
    QCOMPARE(spin->decimals(), 0);
    QCOMPARE(spin->maximum(), 100.0);
    QCOMPARE(spin->value(), 60.0);
    QCOMPARE(slider->value(), 60);
    QCOMPARE(journalValue(kNight, ch::FeelingMeter).toInt(), 60);

    units->click();
    QCOMPARE(spin->decimals(), 1);
    QCOMPARE(spin->value(), 6.0);
    QCOMPARE(journalValue(kNight, ch::FeelingMeter).toInt(), 60);
}

void tst_dailyJournal::emptiedJournalIsDeletedWhenLeft()
{
    Daily page(nullptr);
    page.LoadDate(kNight);
    settle();
    page.set_JournalWeight(kNight, 80.0);
    page.set_JournalZombie(kNight, 40);
    page.addBookmark(evening(kNight, 1), evening(kNight, 1.1), QStringLiteral("snoring"));
    leaveAndReturn(page, kNight, kOtherNight);
    QCOMPARE(journalSessionRows(*m_fixture), 1);
    Session *journal = journalOf(kNight);
    QVERIFY(journal && journal->databaseId() > 0);

    child<QDoubleSpinBox>(page, "weightSpinBox")->setValue(0);
    child<QSlider>(page, "ZombieSlider")->setValue(0);
    auto *table = child<QTableWidget>(page, "bookmarkTable");
    table->setCurrentCell(0, 1);
    child<QPushButton>(page, "removeBookmarkButton")->click();
    QCOMPARE(table->rowCount(), 0);
    // Removing the last bookmark leaves empty lists.
    QCOMPARE(journal->settings().value(ch::BookmarkStart).toList().size(), 0);
    QVERIFY(journal->settings().contains(ch::BookmarkEnd));
    QVERIFY(journal->settings().contains(ch::BookmarkNotes));

    page.LoadDate(kOtherNight);
    settle();
    QVERIFY(!journalOf(kNight));
    QCOMPARE(journalSessionRows(*m_fixture), 0);
}

void tst_dailyJournal::visitingLeavesNoJournal()
{
    // Looking at dates without a journal makes none: they must not count as journal days.
    Daily page(nullptr);
    page.LoadDate(kNight);
    settle();
    page.LoadDate(kOtherNight);
    settle();
    page.LoadDate(kNight);
    settle();
    QVERIFY(!journalOf(kNight));
    QVERIFY(!journalOf(kOtherNight));
    QCOMPARE(journalSessionRows(*m_fixture), 0);

    // The first edit makes it.
    page.set_JournalWeight(kNight, 80.0);
    QVERIFY(journalOf(kNight));
}

void tst_dailyJournal::bookmarksShiftByClockCorrection()
{
    // The device's clock ran a minute slow: shown times are a minute later than stored ones.
    m_cpap->setClockCorrections({TimeCorrectionSpan{QDate(), QDate(), QStringLiteral("offset"), 60000, 0, 0.0}});
    int updates = 0;
    Daily page(nullptr);
    DailyHooks hooks;
    hooks.updateBookmarks = [&updates] { ++updates; };
    page.setHooks(hooks);
    page.LoadDate(kNight);
    settle();

    const qint64 shownStart = QDateTime(kNight.addDays(1), QTime(1, 0)).toMSecsSinceEpoch();
    page.graphView()->SetXBounds(shownStart, shownStart + 5 * kMinute, 0, false);
    child<QPushButton>(page, "addBookmarkButton")->click();
    QVERIFY(updates > 0);

    auto *table = child<QTableWidget>(page, "bookmarkTable");
    QCOMPARE(table->rowCount(), 1);
    QCOMPARE(table->item(0, 0)->text(), QStringLiteral("01:00:00"));
    QCOMPARE(table->item(0, 0)->flags(), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    QCOMPARE(table->item(0, 1)->text(), QStringLiteral("Bookmark at 00:59:00"));
    QCOMPARE(journalValue(kNight, ch::BookmarkStart).toList(), (QVariantList{shownStart - kMinute}));
    QCOMPARE(journalValue(kNight, ch::BookmarkEnd).toList(), (QVariantList{shownStart + 4 * kMinute}));
    QCOMPARE(journalValue(kNight, ch::BookmarkNotes).toStringList(),
             QStringList{QStringLiteral("Bookmark at 00:59:00")});
    QVERIFY(journalValue(kNight, ch::LastUpdated).toDateTime().isValid());

    leaveAndReturn(page, kNight, kOtherNight);
    QCOMPARE(table->rowCount(), 1);
    QCOMPARE(table->item(0, 0)->text(), QStringLiteral("01:00:00"));
    QCOMPARE(table->item(0, 1)->data(Qt::UserRole).toLongLong(), shownStart - kMinute);
    QCOMPARE(table->item(0, 1)->data(Qt::UserRole + 1).toLongLong(), shownStart + 4 * kMinute);
    QCOMPARE(storedRows(*m_fixture, journalOf(kNight), ch::BookmarkStart), 1);
}

void tst_dailyJournal::bookmarkNotesEditAndRemove()
{
    Daily page(nullptr);
    page.LoadDate(kNight);
    settle();
    for (double hour : {1.0, 2.0, 3.0})
        page.addBookmark(evening(kNight, hour), evening(kNight, hour + 0.1), QStringLiteral("mark %1").arg(hour));
    auto *table = child<QTableWidget>(page, "bookmarkTable");
    QCOMPARE(table->rowCount(), 3);

    table->item(1, 1)->setText(QStringLiteral("mouth breathing"));
    QCOMPARE(journalValue(kNight, ch::BookmarkNotes).toStringList(),
             (QStringList{QStringLiteral("mark 1"), QStringLiteral("mouth breathing"), QStringLiteral("mark 3")}));
    // A note edited to blank gets its label back.
    table->item(2, 1)->setText(QStringLiteral("   "));
    QCOMPARE(table->item(2, 1)->text(), QStringLiteral("Bookmark at %1").arg(hhmmss(evening(kNight, 3))));

    table->setCurrentCell(0, 0);
    child<QPushButton>(page, "removeBookmarkButton")->click();
    QCOMPARE(journalValue(kNight, ch::BookmarkStart).toList(), (QVariantList{evening(kNight, 2), evening(kNight, 3)}));
    QCOMPARE(journalValue(kNight, ch::BookmarkNotes).toStringList().first(), QStringLiteral("mouth breathing"));

    leaveAndReturn(page, kNight, kOtherNight);
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(table->item(0, 1)->text(), QStringLiteral("mouth breathing"));
}

void tst_dailyJournal::bookmarkListsOfUnequalLength()
{
    Daily page(nullptr);
    page.LoadDate(kNight);
    settle();
    const qint64 first = evening(kNight, 1);
    const qint64 second = evening(kNight, 2);
    page.set_BookmarksUI({first, second}, {first + kMinute}, {}, 0);
    auto *table = child<QTableWidget>(page, "bookmarkTable");
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(table->item(0, 1)->data(Qt::UserRole + 1).toLongLong(), first + kMinute);
    QCOMPARE(table->item(1, 1)->data(Qt::UserRole + 1).toLongLong(), second);
    QCOMPARE(table->item(1, 1)->text(), QStringLiteral("Bookmark at %1").arg(hhmmss(second)));
}

void tst_dailyJournal::choosingABookmarkShowsIt_data()
{
    QTest::addColumn<double>("fromHour");
    QTest::addColumn<double>("toHour");
    QTest::addColumn<double>("shownFrom"); // negative: a notification instead
    QTest::addColumn<double>("shownTo");

    QTest::newRow("inside the night") << 1.0 << 2.0 << 1.0 << 2.0;
    QTest::newRow("cut to the night") << -1.0 << 0.5 << 0.0 << 0.5;
    QTest::newRow("outside the night") << 7.0 << 8.0 << -1.0 << -1.0;
}

void tst_dailyJournal::choosingABookmarkShowsIt()
{
    QFETCH(double, fromHour);
    QFETCH(double, toHour);
    QFETCH(double, shownFrom);
    QFETCH(double, shownTo);

    QStringList notifications;
    Daily page(nullptr);
    DailyHooks hooks;
    hooks.showNotification = [&notifications](const QString &text, const QString &, int ms) {
        notifications << QStringLiteral("%1 %2").arg(text).arg(ms);
    };
    page.setHooks(hooks);
    page.LoadDate(kNight);
    settle();
    page.addBookmark(evening(kNight, 3), evening(kNight, 3.5), QString());
    page.addBookmark(evening(kNight, fromHour), evening(kNight, toHour), QStringLiteral("chosen"));
    gGraph *flow = page.graphView()->findGraph(QStringLiteral("FlowRate"));
    const qint64 before = flow->minX();

    child<QTableWidget>(page, "bookmarkTable")->setCurrentCell(1, 0);
    if (shownFrom < 0) {
        QCOMPARE(notifications, QStringList{QStringLiteral("This bookmark is in a currently disabled area.. 5000")});
        QCOMPARE(flow->minX(), before);
        return;
    }
    QVERIFY(notifications.isEmpty());
    QCOMPARE(flow->minX(), evening(kNight, shownFrom));
    QCOMPARE(flow->maxX(), evening(kNight, shownTo));
}

void tst_dailyJournal::journalSessionLookup()
{
    Daily page(nullptr);
    const QDate empty(2024, 1, 2);
    QVERIFY(!page.GetJournalSession(empty, true));
    QVERIFY(!journalOf(empty));
    Session *made = page.CreateJournalSession(empty);
    QVERIFY(made);
    QCOMPARE(page.GetJournalSession(empty, false), made);
    QCOMPARE(page.GetJournalSession(empty, true), made);
}

QUILM_TEST_MAIN(tst_dailyJournal)
#include "tst_dailyJournal.moc"
