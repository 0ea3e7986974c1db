#pragma once

struct STRRecord;
class Session;

// Writes a day's STR settings into a session's settings.
void applySTRSettings(Session *sess, const STRRecord &r);
// Writes a day's STR statistics into a session's summaries (first and last times must be set).
void applySTRSummary(Session *sess, const STRRecord &r);
// Guesses the mode of a session without STR settings from its pressure data.
void guessPAPMode(Session *sess);
