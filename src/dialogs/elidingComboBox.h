#pragma once

#include <QComboBox>

// A combo box that cuts the text it shows with an ellipsis where the box is narrower than the text
// (a profile name may take 255 characters), instead of clipping it under the arrow.
class ElidingComboBox : public QComboBox
{
public:
    using QComboBox::QComboBox;

protected:
    void paintEvent(QPaintEvent *event) override;
};
