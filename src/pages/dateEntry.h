#pragma once

class QDateEdit;

// Makes a date edit with a calendar pop-up take a date typed over its whole text: a key typed
// while all of it is selected starts at its first field, any date may be passed through while
// typing, and the date counts once Enter or leaving the edit confirms it (Escape drops it). The
// edit is kept as wide as the widest date of its format.
void setUpDateEntry(QDateEdit *edit);
