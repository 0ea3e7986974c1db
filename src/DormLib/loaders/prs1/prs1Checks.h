#pragma once

// The parsers' check macros. Each parser method defines FUNC, its own name; the line of the check
// identifies it in the note.
#define UNEXPECTED(expr, actual, expected) noteUnexpected(FUNC, __LINE__, expr, (actual), (expected))
#define CHECK_EQ(expr, actual, expected)                                                                               \
    do {                                                                                                               \
        if ((actual) != (expected))                                                                                    \
            UNEXPECTED(expr, (actual), qint64(expected));                                                              \
    } while (false)
