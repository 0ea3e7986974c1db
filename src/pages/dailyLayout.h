#pragma once

#include <QCalendarWidget>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLCDNumber>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpacerItem>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWidget>

namespace Ui {

// The daily page's static widget tree, built in code the way a Designer form would build it: the
// object names are what connectSlotsByName matches the page's on_<name>_<signal> slots against.
class Daily
{
public:
    // Builds the tree on page and, last, connects the page's slots by name.
    void setupUi(QWidget *page);
    void retranslateUi(QWidget *page);

    QVBoxLayout *verticalLayout_6 = nullptr;
    QSplitter *splitter_2 = nullptr;
    QSplitter *splitter = nullptr;
    QWidget *calNavWidget = nullptr;
    QHBoxLayout *horizontalLayout_6 = nullptr;
    QToolButton *prevDayButton = nullptr;
    QToolButton *calButton = nullptr;
    QToolButton *nextDayButton = nullptr;
    QToolButton *todayButton = nullptr;
    QFrame *calendarFrame = nullptr;
    QVBoxLayout *verticalLayout_5 = nullptr;
    QCalendarWidget *calendar = nullptr;
    QTabWidget *tabWidget = nullptr;
    QWidget *events = nullptr;
    QVBoxLayout *verticalLayout = nullptr;
    QTreeWidget *treeWidget = nullptr;
    QHBoxLayout *horizontalLayout_9 = nullptr;
    QLabel *label_7 = nullptr;
    QSlider *evViewSlider = nullptr;
    QLCDNumber *evViewLCD = nullptr;
    QWidget *notes = nullptr;
    QVBoxLayout *verticalLayout_4 = nullptr;
    QFrame *frame_3 = nullptr;
    QHBoxLayout *horizontalLayout_3 = nullptr;
    QLabel *label_5 = nullptr;
    QSpacerItem *horizontalSpacer = nullptr;
    QToolButton *JournalNotesItalic = nullptr;
    QToolButton *JournalNotesBold = nullptr;
    QToolButton *JournalNotesUnderline = nullptr;
    QToolButton *JournalNotesColour = nullptr;
    QComboBox *JournalNotesFontsize = nullptr;
    QTextEdit *JournalNotes = nullptr;
    QWidget *widget = nullptr;
    QFormLayout *formLayout = nullptr;
    QVBoxLayout *bioMetrics = nullptr;
    QLabel *label_1 = nullptr;
    QHBoxLayout *horizontalLayout_4 = nullptr;
    QLabel *poor = nullptr;
    QSpacerItem *horizontalSpacer_2 = nullptr;
    QDoubleSpinBox *ZombieSpinBox = nullptr;
    QPushButton *Units10_100 = nullptr;
    QSpacerItem *horizontalSpacer_3 = nullptr;
    QLabel *awesome = nullptr;
    QSlider *ZombieSlider = nullptr;
    QHBoxLayout *horizontalLayout_7 = nullptr;
    QLabel *WeightLabel = nullptr;
    QDoubleSpinBox *weightSpinBox = nullptr;
    QSpacerItem *horizontalSpacer_4 = nullptr;
    QLabel *BMIlabel = nullptr;
    QWidget *bookmarkTab = nullptr;
    QVBoxLayout *verticalLayout_2 = nullptr;
    QPushButton *addBookmarkButton = nullptr;
    QTableWidget *bookmarkTable = nullptr;
    QPushButton *removeBookmarkButton = nullptr;
    QWidget *searchTab = nullptr;
    QWidget *layoutWidget = nullptr;
    QVBoxLayout *verticalLayout_3 = nullptr;
    QWidget *graphMainArea = nullptr;
    QHBoxLayout *horizontalLayout_2 = nullptr;
    QFrame *graphFrame = nullptr;
    QFrame *frame = nullptr;
    QHBoxLayout *horizontalLayout = nullptr;
    QComboBox *eventsCombo = nullptr;
    QHBoxLayout *sessionBarLayout = nullptr;
    QPushButton *graphHelp = nullptr;
    QPushButton *layout = nullptr;
    QComboBox *graphCombo = nullptr;
};

} // namespace Ui
