#include "pages/overviewLayout.h"

#include <QCoreApplication>
#include <QIcon>
#include <QMetaObject>

const char *const overviewZoomButtonStyle = "QToolButton {\n"
                                            " background: transparent;\n"
                                            " border-radius: 8px;\n"
                                            " border: 2px solid transparent;\n"
                                            "}\n"
                                            "\n"
                                            "QToolButton:hover {\n"
                                            " border: 2px solid #456789;\n"
                                            "}\n"
                                            "\n"
                                            "QToolButton:pressed {\n"
                                            " border: 2px solid #456789;\n"
                                            " background-color: #89abcd;\n"
                                            "}";

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("Overview", text);
}

QIcon icon(const QString &path)
{
    QIcon result;
    result.addFile(path, QSize(), QIcon::Normal, QIcon::Off);
    return result;
}

template <typename W>
W *named(QWidget *parent, const char *name)
{
    auto *widget = new W(parent);
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QSizePolicy fixedPolicy(QWidget *widget)
{
    QSizePolicy policy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    policy.setHeightForWidth(widget->sizePolicy().hasHeightForWidth());
    return policy;
}

QDateEdit *dateEdit(QWidget *parent, const char *name)
{
    auto *edit = named<QDateEdit>(parent, name);
    edit->setSizePolicy(fixedPolicy(edit));
    edit->setCalendarPopup(true);
    return edit;
}

const int kRangeEntries = 10;

} // namespace

namespace Ui {

void Overview::setupUi(QWidget *page)
{
    if (page->objectName().isEmpty())
        page->setObjectName(QStringLiteral("Overview"));
    page->resize(760, 392);
    page->setWindowTitle(QStringLiteral("Form"));

    verticalLayout = new QVBoxLayout(page);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);

    graphArea = named<QWidget>(page, "graphArea");
    verticalLayout->addWidget(graphArea);

    // The control bar lies below the graphs.
    frame = named<QFrame>(page, "frame");
    frame->setMaximumSize(QSize(16777215, 45));
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    horizontalLayout = new QHBoxLayout(frame);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(4);
    horizontalLayout->setContentsMargins(4, 0, 4, 0);

    label_3 = named<QLabel>(frame, "label_3");
    horizontalLayout->addWidget(label_3);

    rangeCombo = named<QComboBox>(frame, "rangeCombo");
    for (int i = 0; i < kRangeEntries; ++i)
        rangeCombo->addItem(QString());
    rangeCombo->setSizePolicy(fixedPolicy(rangeCombo));
    horizontalLayout->addWidget(rangeCombo);

    dateStartLabel = named<QLabel>(frame, "dateStartLabel");
    horizontalLayout->addWidget(dateStartLabel);
    dateStart = dateEdit(frame, "dateStart");
    horizontalLayout->addWidget(dateStart);
    dateEndLabel = named<QLabel>(frame, "dateEndLabel");
    horizontalLayout->addWidget(dateEndLabel);
    dateEnd = dateEdit(frame, "dateEnd");
    horizontalLayout->addWidget(dateEnd);

    zoomButton = named<QToolButton>(frame, "zoomButton");
    zoomButton->setStyleSheet(QString::fromLatin1(overviewZoomButtonStyle));
    zoomButton->setIcon(icon(QStringLiteral(":/icons/refresh.png")));
    horizontalLayout->addWidget(zoomButton);

    horizontalSpacer = new QSpacerItem(4, 20, QSizePolicy::Fixed, QSizePolicy::Minimum);
    horizontalLayout->addItem(horizontalSpacer);

    dateLayout = new QHBoxLayout();
    dateLayout->setObjectName(QStringLiteral("dateLayout"));
    horizontalLayout->addLayout(dateLayout);

    graphHelp = named<QPushButton>(frame, "graphHelp");
    graphHelp->setIcon(icon(QStringLiteral(":/icons/question_mark.png")));
    horizontalLayout->addWidget(graphHelp);

    layout = named<QPushButton>(frame, "layout");
    layout->setIcon(icon(QStringLiteral(":/icons/cog.png")));
    horizontalLayout->addWidget(layout);

    graphCombo = named<QComboBox>(frame, "graphCombo");
    graphCombo->addItem(QString());
    graphCombo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    horizontalLayout->addWidget(graphCombo);

    verticalLayout->addWidget(frame);

    retranslateUi(page);
    QMetaObject::connectSlotsByName(page);
}

void Overview::retranslateUi(QWidget *page)
{
    Q_UNUSED(page)
    label_3->setText(tr("Range:"));
    const char *const ranges[kRangeEntries] = {
        QT_TRANSLATE_NOOP("Overview", "Last Week"),         QT_TRANSLATE_NOOP("Overview", "Last Two Weeks"),
        QT_TRANSLATE_NOOP("Overview", "Last Month"),        QT_TRANSLATE_NOOP("Overview", "Last Two Months"),
        QT_TRANSLATE_NOOP("Overview", "Last Three Months"), QT_TRANSLATE_NOOP("Overview", "Last 6 Months"),
        QT_TRANSLATE_NOOP("Overview", "Last Year"),         QT_TRANSLATE_NOOP("Overview", "Everything"),
        QT_TRANSLATE_NOOP("Overview", "Custom"),            QT_TRANSLATE_NOOP("Overview", "Snapshot"),
    };
    for (int i = 0; i < kRangeEntries; ++i)
        rangeCombo->setItemText(i, tr(ranges[i]));
    dateStartLabel->setText(tr("Start:"));
    dateEndLabel->setText(tr("End:"));
    zoomButton->setToolTip(tr("Reset view to selected date range"));
    // The same in every language.
    zoomButton->setText(QStringLiteral("..."));
    graphHelp->setToolTip(tr("Graphing Help"));
    graphHelp->setText(tr("Hint"));
    layout->setToolTip(tr("Save and Restore Graph Layout Settings"));
    layout->setText(tr("Layout"));
    graphCombo->setItemText(0, tr("Graphs"));
    graphCombo->setToolTip(tr("Drop down to see list of graphs to switch on/off."));
}

} // namespace Ui
