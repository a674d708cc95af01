#pragma once

#include <QString>

namespace corbelia {

// The order people expect of names in a list: letter case aside, runs of
// digits by their value ("File 2" before "File 10"), letters in the order of
// the user's language. It holds whatever the process locale is: the C and
// POSIX locales, whose collation only compares code points, get English
// collation instead. Thread-safe (each thread keeps its own collator).
// Negative, zero or positive as `a` sorts before, with or after `b`.
int compareNames(QStringView a, QStringView b);

// For sorts: whether `a` comes strictly before `b`.
inline bool namesInOrder(QStringView a, QStringView b)
{
    return compareNames(a, b) < 0;
}

} // namespace corbelia
