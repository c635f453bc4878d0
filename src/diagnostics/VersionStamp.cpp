/*
 * Finds a program's four version numbers by reading its ELF structure directly, without loading or
 * running it. readVersionStamp checks the identification bytes and picks the 32- or 64-bit layout
 * for scanSections, which passes the content of note sections to findInNotes. The first matching
 * note ends the search. Fields are copied without byte swapping, so only little-endian files are
 * accepted.
 */
#include "diagnostics/VersionStamp.h"

#include "platform/FileSystem.h"
#include "platform/RegularFile.h"

#include <QFile>

#include <cstring>
#include <elf.h>

QString VersionNumbers::text(bool longForm) const
{
    if (longForm)
        return QStringLiteral("%1.%2.%3 Build %4").arg(major).arg(minor).arg(release).arg(build);
    return QStringLiteral("%1.%2.%3.%4").arg(major).arg(minor).arg(release).arg(build);
}

namespace {

// T must be a plain struct, since its bytes are overwritten directly. A short read counts as
// failure and may leave `out` partly filled.
template <typename T>
bool readAt(QFile &file, quint64 offset, T &out)
{
    if (!file.seek(static_cast<qint64>(offset)))
        return false;
    return file.read(reinterpret_cast<char *>(&out), sizeof out) == static_cast<qint64>(sizeof out);
}

// Rounds up to a multiple of 4: 8 stays 8, 9 becomes 12. In 64 bits, a 32-bit size near its
// maximum cannot wrap to 0.
quint64 align4(quint64 n)
{
    return (n + 3) & ~quint64(3);
}

// Walks the notes of one SHT_NOTE section looking for our stamp.
// GCC's sanitizer build wrongly sees the reads below reaching into
// QByteArray's one-byte shared empty buffer; the bounds are checked first.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
bool findInNotes(const QByteArray &notes, VersionNumbers &out)
{
    const quint64 size = static_cast<quint64>(notes.size());
    quint64 pos = 0;
    while (pos + 12 <= size) {
        quint32 nameSize, descSize, type;
        std::memcpy(&nameSize, notes.constData() + pos, 4);
        std::memcpy(&descSize, notes.constData() + pos + 4, 4);
        std::memcpy(&type, notes.constData() + pos + 8, 4);
        const quint64 nameAt = pos + 12;
        // Name and descriptor are each padded to 4 bytes. With 8 bytes in both, a note at 0 has
        // its name at 12, its descriptor at 20 and its successor at 28.
        const quint64 descAt = nameAt + align4(nameSize);
        const quint64 next = descAt + align4(descSize);
        if (next > size || next <= pos)
            return false;
        // The name's size counts its terminating zero, so it is 8 here.
        if (type == kVersionNoteType && nameSize == sizeof kVersionNoteName
            && std::memcmp(notes.constData() + nameAt, kVersionNoteName, sizeof kVersionNoteName) == 0 && descSize >= 8) {
            // Descriptor bytes 01 00 02 00 01 00 24 00 give 1.2.1.36.
            quint16 v[4];
            std::memcpy(v, notes.constData() + descAt, sizeof v);
            out.major = v[0];
            out.minor = v[1];
            out.release = v[2];
            out.build = v[3];
            return true;
        }
        pos = next;
    }
    return false;
}

#pragma GCC diagnostic pop

template <typename Ehdr, typename Shdr>
bool scanSections(QFile &file, VersionNumbers &out)
{
    Ehdr header;
    // The loop steps by sizeof(Shdr), so a table with another entry size would be misread.
    if (!readAt(file, 0, header) || header.e_shentsize != sizeof(Shdr))
        return false;
    const quint64 fileSize = static_cast<quint64>(file.size());
    for (unsigned i = 0; i < header.e_shnum; ++i) {
        Shdr section;
        if (!readAt(file, header.e_shoff + quint64(i) * sizeof(Shdr), section))
            return false;
        // Passed over rather than failed, as a later section may hold the stamp.
        if (section.sh_type != SHT_NOTE || section.sh_size == 0 || section.sh_size > (1u << 20)
            || section.sh_offset + section.sh_size > fileSize)
            continue;
        if (!file.seek(static_cast<qint64>(section.sh_offset)))
            return false;
        const QByteArray notes = file.read(static_cast<qint64>(section.sh_size));
        if (findInNotes(notes, out))
            return true;
    }
    return false;
}

} // namespace

bool readVersionStamp(const QString &programFile, VersionNumbers &out)
{
    // Also asked of the modules a crash record names, which may be anything:
    // a named pipe would hold the report in the open.
    RegularFile::Opened opened = RegularFile::openForReading(programFile);
    if (opened.status != RegularFile::Status::Open)
        return false;
    QFile file;
    if (!file.open(opened.fd.get(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return false;
    // The QFile now closes the descriptor; keeping it here too would close it twice.
    opened.fd.release();
    unsigned char ident[EI_NIDENT];
    if (file.read(reinterpret_cast<char *>(ident), EI_NIDENT) != EI_NIDENT || std::memcmp(ident, ELFMAG, SELFMAG) != 0
        || ident[EI_DATA] != ELFDATA2LSB)
        return false;
    VersionNumbers found;
    const bool ok = ident[EI_CLASS] == ELFCLASS64   ? scanSections<Elf64_Ehdr, Elf64_Shdr>(file, found)
                    : ident[EI_CLASS] == ELFCLASS32 ? scanSections<Elf32_Ehdr, Elf32_Shdr>(file, found)
                                                    : false;
    if (ok)
        out = found;
    return ok;
}
