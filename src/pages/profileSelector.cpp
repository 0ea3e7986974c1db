#include "pages/profileSelector.h"

#include "pages/mySortFilterProxyModel2.h"

#include "DormLib/common/constants.h"
#include "DormLib/common/dataFolder.h"
#include "DormLib/common/displayStrings.h"
#include "DormLib/common/fileUtils.h"
#include "DormLib/common/logger.h"
#include "DormLib/common/messageBox.h"
#include "DormLib/database/appPreferencesRepository.h"
#include "DormLib/database/databaseManager.h"
#include "DormLib/database/machineRepository.h"
#include "DormLib/database/profileRepository.h"
#include "DormLib/database/userInfoRepository.h"
#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/profiles/preferences.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/profiles/profiles.h"
#include "DormLib/profiles/userInfo.h"

#include <QApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kCategory = QStringLiteral("ProfileSelector");
const QString kSortColumn = QStringLiteral("sortColumn");
const QString kSortOrder = QStringLiteral("sortOrder");
const QString kSortHistory = QStringLiteral("sortHistory");

// The role under which column 0 holds the name every action goes by, and the Name column's sort key.
constexpr int kNameRole = Qt::UserRole + 2;
constexpr int kNameSortRole = Qt::UserRole + 3;
constexpr int kColumnCount = 6;

const char *const kPageStyle =
    "QTableView { background-color: white; color: black; alternate-background-color: #f2f2f2; }"
    "QTableView::item:selected { background-color: #3a7fc2; color: white; }"
    "QLabel { color: black; background-color: transparent; }"
    "QPushButton { color: black; background-color: #f0f0f0;    border: 1px solid #adadad; border-radius: 3px; "
    "padding: 3px 8px; }"
    "QPushButton:hover { background-color: #e5f1fb; border-color: #0078d7; }"
    "QPushButton:pressed { background-color: #cce4f7; border-color: #0078d7; }"
    "QPushButton:disabled { color: #a0a0a0; border-color: #d0d0d0; }"
    "QToolButton { color: black; }"
    "QLineEdit { background-color: white; color: black; border: 1px solid #adadad; border-radius: 2px; }"
    "QGroupBox { color: black; border: 1px solid #c0c0c0; border-radius: 4px;    margin-top: 8px; padding-top: 4px; }"
    "QGroupBox::title { color: black; subcontrol-origin: margin; left: 8px; }"
    "#frame_2 { background-color: white; }";

QString profilesRoot()
{
    return GetAppData() + QStringLiteral("/Profiles");
}

// Profile fields are the user's own text; inserted into the rich-text details they must stay text.
// A profile's own words inside the label's rich text: markup and control characters shown as written.
QString escaped(const QString &text)
{
    return terminalSafe(text, true).toHtmlEscaped();
}

} // namespace

// The page's widgets, found by their object names.
struct ProfileSelector::Form
{
    QLineEdit *profileFilter = nullptr;
    QToolButton *resetFilterButton = nullptr;
    QTableView *profileView = nullptr;
    QLabel *versionLabel = nullptr;
    QPushButton *buttonOpenProfile = nullptr;
    QPushButton *buttonEditProfile = nullptr;
    QPushButton *buttonNewProfile = nullptr;
    QGroupBox *profileInfoGroupBox = nullptr;
    QLabel *profileInfoLabel = nullptr;
    QLabel *diskSpaceInfo = nullptr;
    QPushButton *buttonDestroyProfile = nullptr;

    void setupUi(QWidget *page);
    void retranslateUi(QWidget *page);
};

namespace {

template <typename T> T *named(QWidget *parent, const char *name)
{
    T *widget = new T(parent);
    widget->setObjectName(QLatin1String(name));
    return widget;
}

template <typename T> T *namedLayout(const char *name, QWidget *parent = nullptr)
{
    T *layout = new T(parent);
    layout->setObjectName(QLatin1String(name));
    return layout;
}

QFrame *line(QWidget *parent, const char *name)
{
    auto *frame = named<QFrame>(parent, name);
    frame->setFrameShape(QFrame::HLine);
    frame->setFrameShadow(QFrame::Sunken);
    return frame;
}

} // namespace

void ProfileSelector::Form::setupUi(QWidget *page)
{
    page->setObjectName(QStringLiteral("ProfileSelector"));
    page->resize(912, 696);
    auto *verticalLayout_2 = namedLayout<QVBoxLayout>("verticalLayout_2", page);
    auto *horizontalLayout = namedLayout<QHBoxLayout>("horizontalLayout");
    verticalLayout_2->addLayout(horizontalLayout);

    auto *verticalLayout_1 = namedLayout<QVBoxLayout>("verticalLayout_1");
    auto *horizontalLayout_1 = namedLayout<QHBoxLayout>("horizontalLayout_1");
    horizontalLayout_1->addWidget(named<QLabel>(page, "filterLabel"));
    profileFilter = named<QLineEdit>(page, "profileFilter");
    horizontalLayout_1->addWidget(profileFilter);
    resetFilterButton = named<QToolButton>(page, "resetFilterButton");
    resetFilterButton->setIcon(QIcon(QStringLiteral(":/icons/refresh.png")));
    resetFilterButton->setStyleSheet(QStringLiteral(
        "QToolButton { background: transparent; border-radius: 8px; border: 2px solid transparent; }"
        "QToolButton:hover { border: 2px solid #456789; }"
        "QToolButton:pressed { border: 2px solid #456789; background-color: #89abcd; }"));
    horizontalLayout_1->addWidget(resetFilterButton);
    verticalLayout_1->addLayout(horizontalLayout_1);

    profileView = named<QTableView>(page, "profileView");
    profileView->setFocusPolicy(Qt::ClickFocus);
    profileView->setContextMenuPolicy(Qt::CustomContextMenu);
    profileView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    profileView->setAlternatingRowColors(true);
    profileView->setSelectionMode(QAbstractItemView::NoSelection);
    profileView->setSelectionBehavior(QAbstractItemView::SelectRows);
    profileView->setSortingEnabled(true);
    profileView->setCornerButtonEnabled(false);
    profileView->horizontalHeader()->setCascadingSectionResizes(true);
    profileView->verticalHeader()->setVisible(false);
    verticalLayout_1->addWidget(profileView);
    // The table takes the room; the side panel keeps to its width.
    horizontalLayout->addLayout(verticalLayout_1, 1);

    auto *frame_2 = named<QFrame>(page, "frame_2");
    frame_2->setMinimumWidth(250);
    frame_2->setMaximumWidth(320);
    frame_2->setFrameShape(QFrame::StyledPanel);
    frame_2->setFrameShadow(QFrame::Raised);
    auto *verticalLayout = namedLayout<QVBoxLayout>("verticalLayout", frame_2);
    auto *horizontalLayout_2 = namedLayout<QHBoxLayout>("horizontalLayout_2");
    horizontalLayout_2->addStretch(1);
    auto *logo = named<QLabel>(frame_2, "Quilm_Logo");
    logo->setMaximumSize(128, 128);
    logo->setPixmap(QPixmap(QStringLiteral(":/icons/logo-lg.png")));
    logo->setScaledContents(true);
    logo->setAlignment(Qt::AlignCenter);
    horizontalLayout_2->addWidget(logo);
    horizontalLayout_2->addStretch(1);
    verticalLayout->addLayout(horizontalLayout_2);
    auto *title = named<QLabel>(frame_2, "Quilm_Label");
    QFont titleFont = title->font();
    titleFont.setPointSize(13);
    titleFont.setBold(true);
    title->setFont(titleFont);
    title->setAlignment(Qt::AlignCenter);
    title->setText(QStringLiteral("Quilm"));
    verticalLayout->addWidget(title);
    versionLabel = named<QLabel>(frame_2, "versionLabel");
    versionLabel->setAlignment(Qt::AlignCenter);
    verticalLayout->addWidget(versionLabel);
    verticalLayout->addWidget(line(frame_2, "line_2"));
    buttonOpenProfile = named<QPushButton>(frame_2, "buttonOpenProfile");
    buttonOpenProfile->setIcon(QIcon(QStringLiteral(":/icons/forward.png")));
    verticalLayout->addWidget(buttonOpenProfile);
    buttonEditProfile = named<QPushButton>(frame_2, "buttonEditProfile");
    verticalLayout->addWidget(buttonEditProfile);
    verticalLayout->addWidget(line(frame_2, "line"));
    buttonNewProfile = named<QPushButton>(frame_2, "buttonNewProfile");
    verticalLayout->addWidget(buttonNewProfile);

    profileInfoGroupBox = named<QGroupBox>(frame_2, "profileInfoGroupBox");
    QFont bold = profileInfoGroupBox->font();
    bold.setBold(true);
    profileInfoGroupBox->setFont(bold);
    profileInfoGroupBox->setAlignment(Qt::AlignLeft);
    auto *verticalLayout_3 = namedLayout<QVBoxLayout>("verticalLayout_3", profileInfoGroupBox);
    QFont normal = bold;
    normal.setBold(false);
    profileInfoLabel = named<QLabel>(profileInfoGroupBox, "profileInfoLabel");
    profileInfoLabel->setFont(normal);
    // Rich text Quilm builds, every word of the profile's escaped in it.
    profileInfoLabel->setTextFormat(Qt::RichText);
    profileInfoLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    profileInfoLabel->setWordWrap(true);
    profileInfoLabel->setOpenExternalLinks(true);
    verticalLayout_3->addWidget(profileInfoLabel);
    diskSpaceInfo = named<QLabel>(profileInfoGroupBox, "diskSpaceInfo");
    diskSpaceInfo->setFont(normal);
    verticalLayout_3->addWidget(diskSpaceInfo);
    verticalLayout->addWidget(profileInfoGroupBox);
    verticalLayout->addStretch(1);
    buttonDestroyProfile = named<QPushButton>(frame_2, "buttonDestroyProfile");
    verticalLayout->addWidget(buttonDestroyProfile);
    horizontalLayout->addWidget(frame_2, 0);

    retranslateUi(page);
    QMetaObject::connectSlotsByName(page);
}

void ProfileSelector::Form::retranslateUi(QWidget *page)
{
    page->setWindowTitle(QStringLiteral("Form"));
    page->findChild<QLabel *>(QStringLiteral("filterLabel"))->setText(ProfileSelector::tr("Filter:"));
    resetFilterButton->setText(ProfileSelector::tr("..."));
    resetFilterButton->setToolTip(ProfileSelector::tr("Reset filter to see all profiles"));
    versionLabel->setText(ProfileSelector::tr("Version"));
    buttonOpenProfile->setText(ProfileSelector::tr("Open Profile"));
    buttonEditProfile->setText(ProfileSelector::tr("Edit Profile"));
    buttonNewProfile->setText(ProfileSelector::tr("New Profile"));
    profileInfoGroupBox->setTitle(ProfileSelector::tr("Profile: None"));
    profileInfoLabel->setText(ProfileSelector::tr("Please select or create a profile..."));
    buttonDestroyProfile->setText(ProfileSelector::tr("Destroy Profile"));
}

ProfileSelector::ProfileSelector(QWidget *parent) : QWidget(parent), ui(new Form)
{
    ui->setupUi(this);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::Window, Qt::white);
    setPalette(palette);
    // The page stays light whatever the desktop theme.
    setStyleSheet(QLatin1String(kPageStyle));

    on_diskSpaceInfo_linkActivated(QStringLiteral("hide"));
    ui->versionLabel->setText(QString());
    ui->diskSpaceInfo->setVisible(false);

    connectSelection(true);
    ui->buttonEditProfile->setEnabled(false);
    ui->buttonOpenProfile->setEnabled(false);
    connect(ui->profileView->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this,
            &ProfileSelector::onSortIndicatorChanged);
}

ProfileSelector::~ProfileSelector()
{
    connectSelection(false);
    delete ui;
}

void ProfileSelector::connectSelection(bool connectIt)
{
    QItemSelectionModel *selection = ui->profileView->selectionModel();
    if (!selection)
        return;
    if (connectIt)
        connect(selection, &QItemSelectionModel::currentRowChanged, this, &ProfileSelector::on_selectionChanged,
                Qt::UniqueConnection);
    else
        disconnect(selection, &QItemSelectionModel::currentRowChanged, this, &ProfileSelector::on_selectionChanged);
}

void ProfileSelector::setNameCell(QStandardItemModel *model, const QModelIndex &index, const QString &last,
                                  const QString &first)
{
    model->setData(index, last.isEmpty() ? QString() : tr("%1, %2").arg(last, first), Qt::EditRole);
    QString key = last;
    if (!first.isEmpty())
        key += QStringLiteral(", ") + first;
    model->setData(index, key, kNameSortRole);
}

void ProfileSelector::updateProfileList()
{
    connectSelection(false);
    QAbstractItemModel *oldModel = model;
    QAbstractItemModel *oldProxy = proxy;
    model = nullptr;
    proxy = nullptr;

    model = new QStandardItemModel(0, kColumnCount, this);
    model->setHorizontalHeaderLabels({tr("Profile"), tr("Ventilator Brand"), tr("Ventilator Model"), tr("Other Data"),
                                      tr("Last Imported"), tr("Name")});
    QTableView *view = ui->profileView;
    view->setStyleSheet(QStringLiteral("QHeaderView::section { background-color: lightgrey; color: black; }"));
    QPalette palette = view->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Highlight, QColor(QStringLiteral("#3a7fc2")));
        palette.setColor(group, QPalette::HighlightedText, Qt::white);
    }
    view->setPalette(palette);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setFocusPolicy(Qt::NoFocus);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);

    const QList<ProfileRecord> rows = ProfileRepository().findAll();
    if (!rows.isEmpty())
        qDebug() << "ProfileSelector: Loading profile list from database (" << rows.size() << "profiles)";

    const QString openName = p_profile ? p_profile->user->userName() : QString();
    const QString shortFormat = QLocale::system().dateFormat(QLocale::ShortFormat);
    int row = 0;
    for (const ProfileRecord &record : rows) {
        model->insertRow(row);
        model->setData(model->index(row, 0), record.username, Qt::EditRole);
        model->setData(model->index(row, 0), record.username, kNameRole);
        const UserInfoRecord info = UserInfoRepository().findByProfile(record.id);
        setNameCell(model, model->index(row, 5), info.last_name, info.first_name);
        model->setData(model->index(row, 3), tr("Id: ") + QString::number(info.id), Qt::EditRole);

        const MachineRecord *chosen = nullptr;
        QDateTime chosenTime;
        const QList<MachineRecord> machines = MachineRepository().findByProfile(record.id);
        for (const MachineRecord &machine : machines) {
            if (machine.machine_type != 1)
                continue;
            const QDateTime time = QDateTime::fromString(machine.last_imported, Qt::ISODate);
            if (!chosen || time > chosenTime) {
                chosen = &machine;
                chosenTime = time;
            }
        }
        if (chosen) {
            model->setData(model->index(row, 1), chosen->brand, Qt::EditRole);
            model->setData(model->index(row, 2), chosen->model, Qt::EditRole);
            model->setData(model->index(row, 4), QLocale::system().toString(chosenTime, shortFormat), Qt::EditRole);
        }
        const QBrush brush(!openName.isEmpty() && openName == record.username ? Qt::darkGreen : Qt::black);
        for (int column = 0; column < kColumnCount; ++column)
            model->setData(model->index(row, column), brush, Qt::ForegroundRole);
        ++row;
    }

    ui->profileInfoLabel->setText(rows.isEmpty() ? tr("You must create a profile")
                                                 : tr("Please select or create a profile..."));
    ui->profileInfoGroupBox->setTitle(tr("Profile: None"));
    ui->diskSpaceInfo->setVisible(false);
    ui->buttonOpenProfile->setEnabled(false);
    ui->buttonEditProfile->setEnabled(false);

    proxy = new MySortFilterProxyModel2(this);
    proxy->setSourceModel(model);
    proxy->setSortCaseSensitivity(Qt::CaseInsensitive);
    // A new model brings a new selection model; the view leaves the old one to its owner.
    QItemSelectionModel *oldSelection = view->selectionModel();
    view->setModel(proxy);
    delete oldSelection;
    // The view lets go of the old models first.
    delete oldProxy;
    delete oldModel;

    if (sortHistory.isEmpty())
        loadSortSettings();
    applySortHistory();

    view->horizontalHeader()->setStretchLastSection(true);
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    connectSelection(true);

    if (p_profile)
        highlightProfile(openName);
}

Profile *ProfileSelector::SelectProfile(const QString &name)
{
    Profile *profile = profileList.value(name, nullptr);
    if (!profile)
        return nullptr;
    if (profile != p_profile)
        highlightProfile(name);
    return profile;
}

QString ProfileSelector::selectedProfile() const
{
    const QModelIndex current = ui->profileView->currentIndex();
    if (!current.isValid() || !proxy)
        return QString();
    return proxy->index(current.row(), 0).data(kNameRole).toString();
}

void ProfileSelector::highlightProfile(const QString &name)
{
    if (!model || !proxy)
        return;
    QFont normal = QApplication::font();
    normal.setWeight(QFont::Normal);
    for (int row = 0; row < model->rowCount(); ++row) {
        for (int column = 0; column < kColumnCount; ++column) {
            model->setData(model->index(row, column), QBrush(Qt::black), Qt::ForegroundRole);
            model->setData(model->index(row, column), normal, Qt::FontRole);
        }
    }
    int match = -1;
    for (int row = 0; row < proxy->rowCount(); ++row) {
        if (proxy->index(row, 0).data(Qt::DisplayRole).toString() == name) {
            match = row;
            break;
        }
    }
    if (match < 0)
        return;
    on_selectionChanged(proxy->index(match, 0), QModelIndex());
    QFont bold = QApplication::font();
    bold.setWeight(QFont::Bold);
    const int sourceRow = proxy->mapToSource(proxy->index(match, 0)).row();
    for (int column = 0; column < kColumnCount; ++column) {
        model->setData(model->index(sourceRow, column), QBrush(Qt::darkGreen), Qt::ForegroundRole);
        model->setData(model->index(sourceRow, column), bold, Qt::FontRole);
    }
}

void ProfileSelector::on_selectionChanged(const QModelIndex &current, const QModelIndex &previous)
{
    Q_UNUSED(previous)
    if (!current.isValid() || !proxy) {
        ui->buttonOpenProfile->setEnabled(false);
        ui->buttonEditProfile->setEnabled(false);
        return;
    }
    const QString name = proxy->index(current.row(), 0).data(kNameRole).toString();
    Profile *profile = profileList.value(name, nullptr);
    if (!profile) {
        ui->diskSpaceInfo->setText(tr("Something went wrong"));
        ui->buttonOpenProfile->setEnabled(false);
        ui->buttonEditProfile->setEnabled(false);
        return;
    }

    const UserInfo *user = profile->user;
    QString html;
    const QString last = user->lastName();
    const QString first = user->firstName();
    if (!last.isEmpty() && !first.isEmpty())
        html += tr("Name: ") + tr("%1, %2").arg(escaped(last), escaped(first)) + QStringLiteral("<br/>");
    if (!user->phone().isEmpty())
        html += tr("Phone: %1").arg(escaped(user->phone())) + QStringLiteral("<br/>");
    if (!user->emailAddress().isEmpty()) {
        // Inside the link the address is an attribute value and a URL: quotes and '&' escaped,
        // so it can neither end the attribute nor add a query of its own.
        html += tr("Email: <a href='mailto:%1'>%1</a>").arg(escaped(user->emailAddress()).replace(
                    QLatin1Char('\''), QStringLiteral("&#39;")))
                + QStringLiteral("<br/>");
    }
    if (!user->address().isEmpty()) {
        html += QStringLiteral("<br/>") + tr("Address:") + QStringLiteral("<br/>")
                + escaped(user->address().trimmed()).replace(QLatin1Char('\n'), QStringLiteral("<br/>"))
                + QStringLiteral("<br/>");
    }
    if (html.isEmpty())
        html = tr("No profile information given") + QStringLiteral("<br/>");

    ui->diskSpaceInfo->setVisible(true);
    ui->profileInfoGroupBox->setTitle(tr("Profile: %1").arg(name));
    ui->profileInfoLabel->setText(html);
    if (diskInfoShown) {
        ui->diskSpaceInfo->setText(QStringLiteral("<a href='hide'>") + tr("Hide disk usage information")
                                   + QStringLiteral("</a>") + diskUsageTable(profile));
    }
    ui->buttonOpenProfile->setEnabled(true);
    ui->buttonEditProfile->setEnabled(true);
}

QString ProfileSelector::formatSize(qint64 bytes)
{
    static const char *const units[] = {QT_TR_NOOP("Bytes"), QT_TR_NOOP("KB"), QT_TR_NOOP("MB"),
                                        QT_TR_NOOP("GB"),    QT_TR_NOOP("TB"), QT_TR_NOOP("PB")};
    double value = double(bytes);
    int unit = 0;
    while (value >= 1024.0 && unit < 5) {
        value /= 1024.0;
        ++unit;
    }
    return QStringLiteral("%0 %1").arg(value, 0, 'f', 2).arg(tr(units[unit]));
}

QString ProfileSelector::diskUsageTable(Profile *profile) const
{
    if (!profile)
        return QString();
    const QString database = GetAppData() + QStringLiteral("/quilm.db");
    qint64 databaseSize = 0;
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        const QFileInfo file(database + suffix);
        if (file.exists())
            databaseSize += file.size();
    }
    return QStringLiteral("<table><tr><td align=right>") + tr("Backups:") + QStringLiteral("</td><td>")
           + formatSize(profile->backupSize()) + QStringLiteral("</td></tr><tr><td align=right>")
           + tr("Database (all profiles):") + QStringLiteral("</td><td>") + formatSize(databaseSize)
           + QStringLiteral("</td></tr></table>");
}

void ProfileSelector::on_diskSpaceInfo_linkActivated(const QString &link)
{
    if (link == QLatin1String("show")) {
        Profile *profile = profileList.value(selectedProfile(), nullptr);
        ui->diskSpaceInfo->setText(QStringLiteral("<a href='hide'>") + tr("Hide disk usage information")
                                   + QStringLiteral("</a>") + diskUsageTable(profile));
        diskInfoShown = true;
    } else {
        ui->diskSpaceInfo->setText(QStringLiteral("<a href='show'>") + tr("Show disk usage information")
                                   + QStringLiteral("</a>"));
        diskInfoShown = false;
    }
}

void ProfileSelector::on_profileFilter_textChanged(const QString &text)
{
    if (!proxy)
        return;
    const QRegularExpression expression(
        QRegularExpression::wildcardToRegularExpression(QLatin1Char('*') + text + QLatin1Char('*')),
        QRegularExpression::CaseInsensitiveOption);
    proxy->setFilterRegularExpression(expression);
}

void ProfileSelector::on_resetFilterButton_clicked()
{
    ui->profileFilter->setText(QString());
    // The devices of a profile change with imports and purges: the list is read again.
    updateProfileList();
}

void ProfileSelector::onSortIndicatorChanged(int column, Qt::SortOrder order)
{
    if (restoringSort)
        return;
    sortHistory.erase(std::remove_if(sortHistory.begin(), sortHistory.end(),
                                     [column](const QPair<int, int> &entry) { return entry.first == column; }),
                      sortHistory.end());
    if (column >= 0)
        sortHistory.append({column, order == Qt::DescendingOrder ? 1 : 0});
    if (!DatabaseManager::instance().isInitialized())
        return;
    QStringList parts;
    for (const QPair<int, int> &entry : std::as_const(sortHistory))
        parts << QStringLiteral("%1:%2").arg(entry.first).arg(entry.second);
    AppPreferencesRepository().save(kCategory, kSortHistory, parts.join(QLatin1Char(';')));
}

void ProfileSelector::loadSortSettings()
{
    if (!DatabaseManager::instance().isInitialized())
        return;
    QString history;
    int column = -1;
    int order = 0;
    for (const AppPreferenceRecord &record : AppPreferencesRepository().loadByCategory(kCategory)) {
        if (record.key == kSortHistory)
            history = record.value;
        else if (record.key == kSortColumn)
            column = record.value.toInt();
        else if (record.key == kSortOrder)
            order = record.value.toInt();
    }
    sortHistory.clear();
    if (!history.isEmpty()) {
        for (const QString &part : history.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QStringList pieces = part.split(QLatin1Char(':'));
            if (pieces.size() != 2)
                continue;
            bool columnOk = false;
            bool orderOk = false;
            const int entryColumn = pieces[0].toInt(&columnOk, 10);
            const int entryOrder = pieces[1].toInt(&orderOk, 10);
            if (columnOk && orderOk && (entryOrder == 0 || entryOrder == 1) && entryColumn >= 0)
                sortHistory.append({entryColumn, entryOrder});
        }
    } else if (column >= 0) {
        sortHistory.append({column, order});
    }
}

void ProfileSelector::applySortHistory()
{
    restoringSort = true;
    QTableView *view = ui->profileView;
    view->setSortingEnabled(true);
    view->sortByColumn(-1, Qt::AscendingOrder);
    bool applied = false;
    const int columns = model ? model->columnCount() : 0;
    for (const QPair<int, int> &entry : std::as_const(sortHistory)) {
        if (entry.first >= columns)
            continue;
        view->sortByColumn(entry.first, entry.second == 1 ? Qt::DescendingOrder : Qt::AscendingOrder);
        applied = true;
    }
    if (!applied)
        view->sortByColumn(0, Qt::AscendingOrder);
    restoringSort = false;
}

// ---- Actions ----

void ProfileSelector::on_profileView_doubleClicked(const QModelIndex &index)
{
    if (!index.isValid() || !proxy)
        return;
    const QString name = proxy->index(index.row(), 0).data(kNameRole).toString();
    if (m_hooks.openProfile)
        m_hooks.openProfile(name);
}

void ProfileSelector::on_buttonOpenProfile_clicked()
{
    const QModelIndex current = ui->profileView->currentIndex();
    if (current.isValid())
        on_profileView_doubleClicked(current);
}

void ProfileSelector::on_buttonEditProfile_clicked()
{
    const QModelIndex current = ui->profileView->currentIndex();
    if (!current.isValid() || !proxy) {
        messageBoxInformation(this, txtTitleInformation, tr("Select a profile first"), QMessageBox::Ok,
                              QMessageBox::NoButton);
        return;
    }
    const QString name = proxy->index(current.row(), 0).data(kNameRole).toString();
    qDebug() << "Editing" << name;
    Profile *profile = profileList.value(name, nullptr);
    const int result = m_hooks.runProfileWizard ? m_hooks.runProfileWizard(this, name) : 0;
    // The wizard may have refreshed the list; the row is found again by name.
    if (result == 0 || !profile || !model || !proxy)
        return;
    for (int row = 0; row < proxy->rowCount(); ++row) {
        const QModelIndex nameIndex = proxy->index(row, 0);
        if (nameIndex.data(kNameRole).toString() != name)
            continue;
        setNameCell(model, proxy->mapToSource(proxy->index(row, 5)), profile->user->lastName(),
                    profile->user->firstName());
        break;
    }
    if (profile == p_profile)
        highlightProfile(name);
}

void ProfileSelector::on_buttonNewProfile_clicked()
{
    if (p_profile && m_hooks.closeCurrentProfile)
        m_hooks.closeCurrentProfile();
    const int result = m_hooks.runProfileWizard ? m_hooks.runProfileWizard(this, QString()) : 0;
    if (result != 1)
        return;
    const QString recorded = appSettings ? appSettings->profile() : QString();
    if (Profile *profile = Profiles::Get(recorded)) {
        if (m_hooks.openProfile)
            m_hooks.openProfile(profile->user->userName());
        if (p_profile) {
            p_profile->user->setSource(QStringLiteral("Local"));
            p_profile->Save(QString());
        }
    } else {
        qWarning() << recorded << "yielded a null profile";
    }
    updateProfileList();
}

QString ProfileSelector::destroyFolder(const QString &name, Profile *profile, bool *refused) const
{
    *refused = false;
    const QString root = profilesRoot();
    QString folder;
    if (profile) {
        folder = profile->Expand(QStringLiteral("{") + kKeyDataFolder + QStringLiteral("}"));
    } else {
        const ProfileRecord record = ProfileRepository().findByUsername(name);
        if (record.id <= 0)
            return QString();
        folder = ProfileRepository::resolveDataFolder(record.data_folder, root);
        // A stored folder that resolves to nothing pointed at the root or outside it.
        if (folder.isEmpty()) {
            *refused = true;
            return QString();
        }
    }
    if (folder.isEmpty())
        return folder;
    // Only a folder strictly inside the profiles folder may go, judged after links are resolved:
    // a restored or edited row can name the data folder, a home folder or a link to either.
    const bool inside = QFileInfo::exists(folder) || QFileInfo(folder).isSymLink()
                            ? canonicallyInside(folder, root)
                            : ProfileRepository::isInsideProfilesFolder(folder, root);
    if (!inside)
        *refused = true;
    return folder;
}

bool ProfileSelector::confirmDestroy(const QString &name, const QString &folder)
{
    const QString text =
        QStringLiteral("<b>%1:</b> %2<br/><br/>%3<br/><br/>%4")
            .arg(txtTitleWarning, tr("You are about to destroy profile '<b>%1</b>'.").arg(escaped(name)),
                 tr("Think carefully, as this will irretrievably delete the profile along with all <b>backup data</b> "
                    "stored under<br/>%1.")
                     .arg(escaped(folder)),
                 tr("Enter the word <b>DELETE</b> below (exactly as shown) to confirm."));
    const QString typed = textInput(QString(), text, tr("Delete Profile"), tr("Cancel"));
    if (typed.isNull())
        return false;
    if (typed != tr("DELETE")) {
        messageBoxInformation(nullptr, tr("Sorry"), tr("You need to enter DELETE in capital letters."),
                              QMessageBox::Ok, QMessageBox::NoButton);
        return false;
    }
    return true;
}

void ProfileSelector::on_buttonDestroyProfile_clicked()
{
    const QModelIndex current = ui->profileView->currentIndex();
    if (!current.isValid() || !proxy)
        return;
    const QString name = proxy->index(current.row(), 0).data(kNameRole).toString();
    Profile *profile = profileList.value(name, nullptr);

    bool refused = false;
    const QString folder = destroyFolder(name, profile, &refused);
    if (refused) {
        qWarning() << "ProfileSelector::on_buttonDestroyProfile_clicked: refused to delete" << folder
                   << "of profile" << name << "- it does not lie inside" << profilesRoot();
        messageBoxWarning(this, txtTitleError,
                          tr("The selected profile does not appear to contain any data and cannot be removed by Quilm"),
                          QMessageBox::Ok, QMessageBox::NoButton);
        return;
    }
    if (!confirmDestroy(name, folder))
        return;

    qDebug() << "Deleting Profile" << name;
    if (profile && profile == p_profile && m_hooks.closeCurrentProfile)
        m_hooks.closeCurrentProfile();
    profileList.remove(name);
    // Nothing else holds a profile that is listed no more and not open.
    if (profile && profile != p_profile)
        delete profile;

    auto *progress = new QProgressDialog(tr("Preparing database for deletion..."), QString(), 0, 100, this,
                                         Qt::WindowTitleHint | Qt::WindowSystemMenuHint);
    progress->setWindowModality(Qt::WindowModal);
    progress->setMinimumWidth(400);
    progress->setValue(0);
    progress->setWindowTitle(tr("Deleting profile ") + name);
    progress->show();
    QCoreApplication::processEvents();

    auto finish = [this, progress]() {
        progress->close();
        delete progress;
        updateProfileList();
    };

    ProfileRepository repository;
    const ProfileRecord record = repository.findByUsername(name);
    if (record.id > 0) {
        const bool removed = repository.removeWithProgress(record.id, [progress](int value, const QString &label) {
            progress->setValue(value);
            progress->setLabelText(label);
            QCoreApplication::processEvents();
        });
        if (!removed) {
            qWarning() << "Failed to delete profile from database:" << name;
            messageBoxWarning(this, txtTitleError,
                              tr("Failed to delete profile from database. The operation has been rolled back."),
                              QMessageBox::Ok, QMessageBox::NoButton);
            finish();
            return;
        }
        qDebug() << "Deleted profile from database:" << name << "id:" << record.id;
    }

    bool folderRemoved = true;
    if (!folder.isEmpty()) {
        qDebug() << "Counting items in" << folder;
        progress->setLabelText(tr("Deleting backup files..."));
        QCoreApplication::processEvents();
        folderRemoved = removeDir(folder, progress, 75, 100);
        if (folderRemoved) {
            progress->setValue(100);
            QCoreApplication::processEvents();
        } else {
            messageBoxInformation(this, txtTitleError,
                                  tr("There was an error deleting the profile directory, you need to manually "
                                     "remove it.")
                                      + QStringLiteral("\n\n%1").arg(folder),
                                  QMessageBox::Ok, QMessageBox::NoButton);
        }
    }
    if (folderRemoved) {
        messageBoxWithIcon(QMessageBox::Information, this, txtTitleInformation,
                           tr("Profile '%1' was successfully deleted").arg(name), QMessageBox::Ok,
                           QMessageBox::NoButton, Qt::PlainText);
    }
    finish();
}
