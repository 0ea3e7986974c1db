#include "pages/welcomeForm.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QSpacerItem>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const char *const kButtonStyle =
    "QToolButton { background: transparent; border: 2px solid transparent; border-radius: 10px; }\n"
    "QToolButton:hover { border: 2px solid #56789a; border-radius: 10px; }\n"
    "QToolButton:pressed { background-color: #8080ff; border: 2px solid #56789a; border-radius: 10px; }";

const char *const kInfoFrameStyle = "border: 1px solid; border-radius: 20px; background-color: #ffffd0;";
const char *const kInfoBrowserStyle = "border: none; background: transparent;";

QSpacerItem *horizontalSpacer()
{
    return new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
}

QSpacerItem *verticalSpacer()
{
    return new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
}

QLabel *pictureLabel(QWidget *parent, const char *name, int side, const QString &picture)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setMinimumSize(side, side);
    label->setMaximumSize(side, side);
    if (!picture.isEmpty())
        label->setPixmap(QPixmap(picture));
    label->setScaledContents(true);
    return label;
}

QToolButton *pageButton(QWidget *parent, const char *name, const QString &icon)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setStyleSheet(QLatin1String(kButtonStyle));
    button->setIcon(QIcon(icon));
    button->setIconSize(QSize(100, 100));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);
    return button;
}

QFrame *infoFrame(QWidget *parent, const char *name)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(QLatin1String(name));
    frame->setFrameShape(QFrame::NoFrame);
    QSizePolicy policy(QSizePolicy::Minimum, QSizePolicy::MinimumExpanding);
    policy.setVerticalStretch(1);
    frame->setSizePolicy(policy);
    frame->setStyleSheet(QLatin1String(kInfoFrameStyle));
    return frame;
}

QTextBrowser *infoBrowser(QFrame *frame, const char *name, QVBoxLayout *layout)
{
    auto *browser = new QTextBrowser(frame);
    browser->setObjectName(QLatin1String(name));
    QFont font = browser->font();
    font.setPointSize(10);
    browser->setFont(font);
    browser->setStyleSheet(QLatin1String(kInfoBrowserStyle));
    browser->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    browser->setHtml(QString());
    layout->addWidget(browser);
    return browser;
}

QVBoxLayout *infoLayout(QFrame *frame, const char *name)
{
    auto *layout = new QVBoxLayout(frame);
    layout->setObjectName(QLatin1String(name));
    layout->setSpacing(0);
    layout->setContentsMargins(8, 8, 8, 8);
    return layout;
}

} // namespace

void WelcomeForm::setupUi(QWidget *page)
{
    if (page->objectName().isEmpty())
        page->setObjectName(QStringLiteral("Welcome"));
    page->resize(965, 750);

    horizontalLayout_5 = new QHBoxLayout(page);
    horizontalLayout_5->setObjectName(QStringLiteral("horizontalLayout_5"));
    horizontalLayout_5->addItem(horizontalSpacer());

    verticalLayout = new QVBoxLayout();
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(12);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    verticalLayout->addItem(verticalSpacer());

    horizontalLayout_3 = new QHBoxLayout();
    horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
    horizontalLayout_3->addItem(horizontalSpacer());
    label = pictureLabel(page, "label", 128, QStringLiteral(":/icons/logo-lg.png"));
    label->setAlignment(Qt::AlignCenter);
    horizontalLayout_3->addWidget(label);
    horizontalLayout_3->addItem(horizontalSpacer());
    verticalLayout->addLayout(horizontalLayout_3);

    label_2 = new QLabel(page);
    label_2->setObjectName(QStringLiteral("label_2"));
    QFont titleFont = label_2->font();
    titleFont.setPointSize(15);
    titleFont.setWeight(QFont::Bold);
    label_2->setFont(titleFont);
    label_2->setAlignment(Qt::AlignCenter);
    verticalLayout->addWidget(label_2);

    label_3 = new QLabel(page);
    label_3->setObjectName(QStringLiteral("label_3"));
    QFont questionFont = label_3->font();
    questionFont.setPointSize(11);
    label_3->setFont(questionFont);
    label_3->setAlignment(Qt::AlignCenter);
    verticalLayout->addWidget(label_3);

    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(10);
    horizontalLayout->addItem(horizontalSpacer());
    importButton = pageButton(page, "importButton", QStringLiteral(":/icons/sdcard.png"));
    oximetryButton = pageButton(page, "oximetryButton", QStringLiteral(":/icons/cms50f.png"));
    dailyButton = pageButton(page, "dailyButton", QStringLiteral(":/icons/daily.png"));
    overviewButton = pageButton(page, "overviewButton", QStringLiteral(":/icons/overview-page.png"));
    statisticsButton = pageButton(page, "statisticsButton", QStringLiteral(":/icons/statistics.png"));
    for (QToolButton *button : {importButton, oximetryButton, dailyButton, overviewButton, statisticsButton})
        horizontalLayout->addWidget(button);
    horizontalLayout->addItem(horizontalSpacer());
    verticalLayout->addLayout(horizontalLayout);

    frame = new QFrame(page);
    frame->setObjectName(QStringLiteral("frame"));
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    frame->setLineWidth(2);
    verticalLayout_2 = new QVBoxLayout(frame);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));

    horizontalLayout_2 = new QHBoxLayout();
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    cpapIcon = pictureLabel(frame, "cpapIcon", 128, QStringLiteral(":/icons/mask.png"));
    cpapIcon->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    horizontalLayout_2->addWidget(cpapIcon);
    cpapInfoFrame = infoFrame(frame, "cpapInfoFrame");
    cpapInfoLayout = infoLayout(cpapInfoFrame, "cpapInfoLayout");
    cpapInfo = infoBrowser(cpapInfoFrame, "cpapInfo", cpapInfoLayout);
    cpapInfo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    cpapInfo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    horizontalLayout_2->addWidget(cpapInfoFrame);
    verticalLayout_2->addLayout(horizontalLayout_2);

    horizontalLayout_4 = new QHBoxLayout();
    horizontalLayout_4->setObjectName(QStringLiteral("horizontalLayout_4"));
    oxiIcon = pictureLabel(frame, "oxiIcon", 128, QStringLiteral(":/icons/oximeter.png"));
    oxiIcon->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    oxiIcon->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalLayout_4->addWidget(oxiIcon);
    oxiInfoFrame = infoFrame(frame, "oxiInfoFrame");
    oxiInfoLayout = infoLayout(oxiInfoFrame, "oxiInfoLayout");
    oxiInfo = infoBrowser(oxiInfoFrame, "oxiInfo", oxiInfoLayout);
    horizontalLayout_4->addWidget(oxiInfoFrame);
    verticalLayout_2->addLayout(horizontalLayout_4);

    S9Warning = new QFrame(frame);
    S9Warning->setObjectName(QStringLiteral("S9Warning"));
    S9Warning->setFrameShape(QFrame::StyledPanel);
    S9Warning->setFrameShadow(QFrame::Raised);
    horizontalLayout_6 = new QHBoxLayout(S9Warning);
    horizontalLayout_6->setObjectName(QStringLiteral("horizontalLayout_6"));
    horizontalLayout_6->addItem(horizontalSpacer());
    label_5 = pictureLabel(S9Warning, "label_5", 40, QStringLiteral(":/icons/sdcard-lock.png"));
    label_5->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    horizontalLayout_6->addWidget(label_5);
    label_6 = new QLabel(S9Warning);
    label_6->setObjectName(QStringLiteral("label_6"));
    label_6->setTextFormat(Qt::RichText);
    label_6->setWordWrap(false);
    label_6->setMargin(0);
    label_6->setIndent(8);
    horizontalLayout_6->addWidget(label_6);
    label_4 = pictureLabel(S9Warning, "label_4", 40, QStringLiteral(":/icons/sdcard-lock.png"));
    label_4->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    label_4->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label_4->setIndent(-1);
    horizontalLayout_6->addWidget(label_4);
    horizontalLayout_6->addItem(horizontalSpacer());
    verticalLayout_2->addWidget(S9Warning);

    verticalLayout->addWidget(frame);
    verticalLayout->addItem(verticalSpacer());
    horizontalLayout_5->addLayout(verticalLayout);
    horizontalLayout_5->addItem(horizontalSpacer());

    retranslateUi(page);
}

void WelcomeForm::retranslateUi(QWidget *page)
{
    const auto tr = [](const char *text) { return QCoreApplication::translate("Welcome", text); };
    page->setWindowTitle(QStringLiteral("Form"));
    label->setText(QString());
    label_2->setText(tr("Welcome to the Quilm"));
    label_3->setText(tr("What would you like to do?"));
    importButton->setText(tr("CPAP Importer"));
    oximetryButton->setText(tr("Oximetry Wizard"));
    dailyButton->setText(tr("Daily View"));
    overviewButton->setText(tr("Overview"));
    statisticsButton->setText(tr("Statistics"));
    label_5->setText(QString());
    label_6->setText(
        tr("<span style=\" font-weight:600;\">Warning: </span><span style=\" color:#ff0000;\">ResMed S9 SDCards "
           "need to be locked </span><span style=\" font-weight:600; color:#ff0000;\">before inserting into your "
           "computer.&nbsp;&nbsp;&nbsp;</span><span style=\" color:#000000;\"><br>Some operating systems write "
           "index files to the card without asking, which can render your card unreadable by your cpap "
           "device.</span></p></body></html>"));
}
