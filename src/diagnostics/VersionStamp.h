#pragma once

#include <QString>
#include <QtGlobal>

// The four numbers of a program's version, as stamped into its file.
struct VersionNumbers
{
    quint16 major = 0;
    quint16 minor = 0;
    quint16 release = 0;
    quint16 build = 0;

    // "1.2.1.36", or "1.2.1 Build 36" in the long form.
    QString text(bool longForm = false) const;
};

// Reads the stamp from a program file. False when the file has none or
// cannot be read; `out` is left alone then.
bool readVersionStamp(const QString &programFile, VersionNumbers &out);

// Note name and type of the stamp, shared with the code that writes it.
inline constexpr char kVersionNoteName[] = "Velquin";
inline constexpr quint32 kVersionNoteType = 0x5651;
