#pragma once

#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

namespace Ui {

// The overview page's widget tree, built in code the way a Designer form would build it: the
// graphs above, the control bar of range, dates and graph list below. The object names are what
// connectSlotsByName matches the page's on_<name>_<signal> slots against.
class Overview
{
public:
    // Builds the tree on page and, last, connects the page's slots by name.
    void setupUi(QWidget *page);
    void retranslateUi(QWidget *page);

    QVBoxLayout *verticalLayout = nullptr;
    QWidget *graphArea = nullptr;
    QFrame *frame = nullptr;
    QHBoxLayout *horizontalLayout = nullptr;
    QLabel *label_3 = nullptr;
    QComboBox *rangeCombo = nullptr;
    QLabel *dateStartLabel = nullptr;
    QDateEdit *dateStart = nullptr;
    QLabel *dateEndLabel = nullptr;
    QDateEdit *dateEnd = nullptr;
    QToolButton *zoomButton = nullptr;
    QSpacerItem *horizontalSpacer = nullptr;
    QHBoxLayout *dateLayout = nullptr;
    QPushButton *graphHelp = nullptr;
    QPushButton *layout = nullptr;
    QComboBox *graphCombo = nullptr;
};

} // namespace Ui

// The zoom button's look: no frame until the pointer is over it.
extern const char *const overviewZoomButtonStyle;
