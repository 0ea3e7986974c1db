#pragma once

#include "DormLib/schema/channel.h"
#include "pages/searchMatch.h"

#include <QDate>
#include <QIcon>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

class Daily;
class Day;
class GPushButton;
class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QDoubleSpinBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class QTextEdit;

// The day search of the daily page: the user builds matches (topic, operation, value) and the
// search lists the dates, newest first and 30 at a time, on which every match holds. Its own
// widget is never shown; everything visible lives on the search page it is given.
class DailySearchTab : public QWidget
{
    Q_OBJECT

public:
    DailySearchTab(Daily *daily, QWidget *searchPage, QTabWidget *dailyTabs);
    ~DailySearchTab() override;

    // An event-type topic, unless one of that full name is listed already.
    void addEventTopic(int channelId, const QString &fullName);

public slots:
    // A click on a result cell.
    void on_activated(GPushButton *button);

private slots:
    void on_startButton_clicked();
    void on_matchGroupButton_toggled(QAbstractButton *button);
    void on_clearButton_clicked();
    void on_matchButton_clicked();
    void on_addMatchButton_clicked();
    void on_helpButton_clicked();
    void on_commandButton_clicked();
    void on_operationButton_clicked();
    void on_operationCombo_activated(int index);
    void on_intValueChanged(int value);
    void on_doubleValueChanged(double value);
    void on_textEdited(const QString &text);

private:
    // What the tab shows; setState switches between them.
    enum DisplayState {
        reset = 0,
        waitForMatch = 1,
        matchClicked = 2,
        waitForAdd = 3,
        topicSet = 4,
        startAfterTopic = 5,
        searching = 6,
        endOfSeach = 7,
        waitForContinue = 8,
        apneaChoice = 9,
        noDataFound = 10,
    };
    // The fixed topics; an event type is listed under its channel id and stored as EventType.
    enum SearchTopic {
        ST_NONE = 0,
        ST_DAYS_SKIPPED = 1,
        ST_DISABLED_SESSIONS = 2,
        ST_JOURNAL = 3,
        ST_NOTES = 4,
        ST_NOTES_STRING = 5,
        ST_BOOKMARKS = 6,
        ST_BOOKMARKS_STRING = 7,
        ST_AHI = 8,
        ST_SESSION_LENGTH = 9,
        ST_SESSIONS_QTY = 10,
        ST_DAILY_USAGE = 11,
        ST_APNEA_LENGTH = 12,
        ST_APNEA_ALL = 13,
        ST_CLEAR = 14,
        ST_EVENT = 15,
    };
    enum OpCode {
        OP_INVALID = 0,
        OP_LT = 1,
        OP_GT = 2,
        OP_NE = 3,
        OP_EQ = 4,
        OP_LE = 5,
        OP_GE = 6,
        OP_END_NUMERIC = 7,
        OP_CONTAINS = 8,
        OP_WILDCARD = 9,
        OP_NO_PARMS = 10,
    };
    enum ValueKind {
        notUsed = 1,
        minutesToMs = 2,
        hoursToMs = 3,
        hundredths = 4,
        displayWhole = 5,
        hiddenWhole = 6,
        displayString = 7,
        noDisplay = 8,
        secondsDisplayString = 9,
    };
    enum DailyTab { TW_NONE = -1, TW_DETAILED = 0, TW_EVENTS = 1, TW_NOTES = 2, TW_BOOKMARKS = 3, TW_SEARCH = 4 };

    // --- interface (dailySearchTab.cpp) ---
    void createUi();
    void populateControl();
    void connectUi(bool doConnect);
    QListWidgetItem *addTopic(const QString &text, int id);
    void setState(int n);
    // The start button and Match after a pass: more is true when Start continues the search.
    void showPassEnd(const QString &startText, bool more);
    void setTopicVisibility(bool apneaTypeChoice);
    void setApneaChannels();
    void setTopic(const QString &text, int id);
    void setOperation(int op, int kind);
    void updateValue();
    void showTopicList(bool show);
    void hideValueWidgets();
    void hideResultRows();
    void clearMatch();
    QLabel *nextMatchLabel();
    void clearMatchLabels();
    void setResult(int row, int column, QDate date, const QString &text);
    void setText(QPushButton *button, const QString &text);
    void setText(QLabel *label, const QString &text);
    void setColour(QPushButton *button, const QString &colour);
    QString helpStr() const;
    static QString opCodeStr(int opCode);

    // --- search (dailySearchFind.cpp) ---
    void find(QDate date);
    void search(QDate date);
    bool matchDay(Match *match, Day *day, QDate date);
    bool matchJournal(Match *match, QDate date);
    bool matchApneaLength(Match *match, Day *day);
    bool matchSessionLength(Match *match, Day *day);
    void addResult(QDate date, const QString &text);
    void displayStatistics();
    float calculateAhi(Day *day);
    // A note as the result table shows it: plain, simplified and cut to maxTextChars.
    QString noteText(const QString &note, bool html) const;

    int state = waitForMatch;
    const QString red = QStringLiteral("#ff8080");
    const QString green = QStringLiteral("#80ff80");
    const int maxResultRows = 30;
    const int maxTextChars = 80;

    Daily *daily;
    // Guarded: the page may go before this object does.
    QPointer<QWidget> searchTabWidget;
    QTabWidget *dailyTabWidget;

    QPushButton *helpButton = nullptr;
    QTextEdit *helpText = nullptr;
    QWidget *controlRow = nullptr;
    QPushButton *matchButton = nullptr;
    QPushButton *addMatchButton = nullptr;
    QPushButton *clearButton = nullptr;
    QPushButton *startButton = nullptr;
    QWidget *commandRow = nullptr;
    QPushButton *commandButton = nullptr;
    QComboBox *operationCombo = nullptr;
    QPushButton *operationButton = nullptr;
    QSpinBox *intValue = nullptr;
    QLineEdit *stringValue = nullptr;
    QDoubleSpinBox *doubleValue = nullptr;
    QLabel *unitsLabel = nullptr;
    QListWidget *topicList = nullptr;
    QButtonGroup *matchGroup = nullptr;
    QFrame *matchFrame = nullptr;
    QProgressBar *progressBar = nullptr;
    QWidget *summaryRow = nullptr;
    QPushButton *summaryProgress = nullptr;
    QPushButton *summaryFound = nullptr;
    QPushButton *summaryMinMax = nullptr;
    QTableWidget *resultTable = nullptr;
    QListWidgetItem *daysSkippedItem = nullptr;

    QList<QLabel *> matchLabels;
    int matchLabelsUsed = 0;

    QIcon checkMark;
    QIcon emptyBox;
    QIcon cog;

    QMap<QString, int> opMap;
    QList<ChannelID> apneaChannels;
    bool helpInfoVisible = false;
    QString helpInfo;
    Matches matches;
    Match *match;
    QSet<QString> eventTopicNames;
    float topicListWidth = 0;
    float topicRowHeight = 0;
    bool newSearch = true;
    bool topicListShown = false;

    QDate firstDate;
    QDate lastDate;
    QDate currentDate;
    int daysTotal = 0;
    int daysSkipped = 0;
    int daysSearched = 0;
    int daysFound = 0;
    int resultRows = 0;

    QAbstractButton *selectedTopicButton = nullptr;
    int selectedTopicId = 0;
};
