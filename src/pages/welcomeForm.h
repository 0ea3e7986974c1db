#pragma once

class QFrame;
class QHBoxLayout;
class QLabel;
class QTextBrowser;
class QToolButton;
class QVBoxLayout;
class QWidget;

// The widgets of the welcome page, named as the page's slots and tests find them.
struct WelcomeForm
{
    void setupUi(QWidget *page);
    void retranslateUi(QWidget *page);

    QHBoxLayout *horizontalLayout_5 = nullptr;
    QVBoxLayout *verticalLayout = nullptr;
    QHBoxLayout *horizontalLayout_3 = nullptr;
    QLabel *label = nullptr;
    QLabel *label_2 = nullptr;
    QLabel *label_3 = nullptr;
    QHBoxLayout *horizontalLayout = nullptr;
    QToolButton *importButton = nullptr;
    QToolButton *oximetryButton = nullptr;
    QToolButton *dailyButton = nullptr;
    QToolButton *overviewButton = nullptr;
    QToolButton *statisticsButton = nullptr;
    QFrame *frame = nullptr;
    QVBoxLayout *verticalLayout_2 = nullptr;
    QHBoxLayout *horizontalLayout_2 = nullptr;
    QLabel *cpapIcon = nullptr;
    QFrame *cpapInfoFrame = nullptr;
    QVBoxLayout *cpapInfoLayout = nullptr;
    QTextBrowser *cpapInfo = nullptr;
    QHBoxLayout *horizontalLayout_4 = nullptr;
    QLabel *oxiIcon = nullptr;
    QFrame *oxiInfoFrame = nullptr;
    QVBoxLayout *oxiInfoLayout = nullptr;
    QTextBrowser *oxiInfo = nullptr;
    QFrame *S9Warning = nullptr;
    QHBoxLayout *horizontalLayout_6 = nullptr;
    QLabel *label_5 = nullptr;
    QLabel *label_6 = nullptr;
    QLabel *label_4 = nullptr;
};
