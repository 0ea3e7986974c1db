#include "dialogs/timeAlignmentWelcomeDialog.h"

#include "DormLib/profiles/generalProfileSettings.h"
#include "DormLib/profiles/profile.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTextBrowser>
#include <QTextDocument>
#include <QVBoxLayout>

TimeAlignmentWelcomeDialog::TimeAlignmentWelcomeDialog(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(tr("Time Alignment Instructions"));
    setMinimumWidth(620);
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(12);
    layout->setContentsMargins(16, 16, 16, 12);

    auto *text = new QTextBrowser(this);
    text->setFrameShape(QFrame::NoFrame);
    text->setOpenLinks(false);
    text->setMinimumHeight(180);
    text->setHtml(
        tr("<h3>Time Alignment Instructions</h3><p>All devices should be aligned to the CPAP timeline as the "
           "reference. Apply corrections in this order:</p><ol><li><b>Correct the CPAP device first</b> &mdash; fix "
           "any timezone misconfigurations, DST offsets, or travel adjustments.</li><li><b>Adjust other devices</b> "
           "&mdash; apply the same DST or travel corrections to any additional devices.</li><li><b>Fine-tune "
           "alignment</b> &mdash; apply offsets to bring all devices into sync with the CPAP data.</li></ol><p>For "
           "precise alignment, use short-duration events as reference points. The most reliable markers are those "
           "associated with physical movement, such as sudden irregular changes in flow rate, sleep stage "
           "transitions, and movement spikes. An example of these events is shown below.</p>"));
    // Tall enough to show the whole text at the minimum width, without scrolling.
    QTextDocument measure;
    measure.setDefaultFont(text->font());
    measure.setHtml(text->toHtml());
    measure.setTextWidth(620 - 16 - 16);
    text->setMinimumHeight(qMax(180, int(measure.size().height()) + 4));
    layout->addWidget(text);

    auto *picture = new QLabel(this);
    picture->setAlignment(Qt::AlignCenter);
    const QPixmap example(QStringLiteral(":/icons/time_alignment_example.png"));
    if (!example.isNull()) {
        picture->setPixmap(example.scaledToWidth(580, Qt::SmoothTransformation));
    } else {
        picture->setText(tr("[Place time_alignment_example.png in quilm/icons/ to display the example image here]"));
        picture->setMinimumHeight(80);
        picture->setStyleSheet(QStringLiteral("border: 1px dashed #888; color: #888; padding: 8px;"));
    }
    layout->addWidget(picture);

    auto *row = new QHBoxLayout();
    m_dontShowAgain = new QCheckBox(tr("Don't show this again"), this);
    m_dontShowAgain->setChecked(p_profile && p_profile->general->skipTimeAlignWelcome());
    row->addWidget(m_dontShowAgain);
    row->addStretch();
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setText(tr("Continue"));
    row->addWidget(buttons);
    layout->addLayout(row);

    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_dontShowAgain, &QCheckBox::toggled, this, &TimeAlignmentWelcomeDialog::onDontShowAgainToggled);
}

// Takes effect at once, also when the window is then closed without "Continue".
void TimeAlignmentWelcomeDialog::onDontShowAgainToggled(bool checked)
{
    if (p_profile)
        p_profile->general->setSkipTimeAlignWelcome(checked);
}
