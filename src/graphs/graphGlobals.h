#pragma once

#include <QColor>

class QFont;

// The three process-wide graph fonts, read at each use: printing points them at enlarged copies for
// a while. Null until initGraphGlobals() has run; GUI thread only.
extern QFont *graphFont;
extern QFont *titleFont;
extern QFont *bigFont;
extern bool graphGlobalsReady;

// Builds the fonts from the app-wide store (p_pref), planting default settings for a font whose
// name is not stored. Works once per process; always true.
bool initGraphGlobals();
// Releases the fonts at exit; nothing when they were never built.
void destroyGraphGlobals();

// The colour lightened for fills: each component at least 64, times factor, at most 255; opaque.
QColor brightenColor(QColor color, float factor);
// 0.299 R + 0.587 G + 0.114 B, each from 0 to 1: how light a colour looks, for text drawn on it.
double colorLuminance(const QColor &color);
// The Catmull-Rom curve through p1 (t = 0) and p2 (t = 1), shaped by p0 and p3.
float catmullRomSpline(float p0, float p1, float p2, float p3, float t);
