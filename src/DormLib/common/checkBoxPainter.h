#pragma once

class QPainter;
class QRect;

// A rounded check box filling rect (inclusive corners), ticked when checked. Shared by the
// item delegates of the pages and the dialogs.
void drawCheckBox(QPainter *painter, const QRect &rect, bool checked);
