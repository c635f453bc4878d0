/*
 * Walks the program headers of the running process to list its modules with their load addresses,
 * and reads ELF files on disk for the address they were linked at and for their version.
 * Enumeration goes through a loader callback that fills the caller's vector. The file side opens
 * the path, checks the ELF identification and then hands over to a template for the 32-bit or
 * 64-bit layout. Nothing is kept between calls.
 */
#include "diagnostics/ModuleList.h"

#include "diagnostics/VersionStamp.h"
#include "platform/RegularFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <elf.h>
#include <link.h>
#include <unistd.h>

#include <climits>

namespace {

QString programFile()
{
    char buffer[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    // readlink writes no terminating zero, so the string is built from the returned length.
    if (n <= 0)
        return QString();
    return QString::fromLocal8Bit(buffer, int(n));
}

// Called by dl_iterate_phdr once per module, with the vector from enumerate as data. Each return
// is 0, because any other value would end the walk early.
int collect(dl_phdr_info *info, size_t, void *data)
{
    auto *out = static_cast<std::vector<LoadedModule> *>(data);
    QString path = QString::fromLocal8Bit(info->dlpi_name ? info->dlpi_name : "");
    if (path.isEmpty() && out->empty())
        path = programFile(); // the loader names the executable with ""
    // Names such as linux-vdso.so.1 have no leading slash and no file behind them.
    if (!path.startsWith(QLatin1Char('/')))
        return 0;
    ElfW(Addr) lowest = ~ElfW(Addr)(0);
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        if (info->dlpi_phdr[i].p_type == PT_LOAD && info->dlpi_phdr[i].p_vaddr < lowest)
            lowest = info->dlpi_phdr[i].p_vaddr;
    }
    if (lowest == ~ElfW(Addr)(0))
        return 0;
    const quintptr page = quintptr(sysconf(_SC_PAGESIZE));
    // dlpi_addr is the offset added to the linked addresses, not the base itself: an executable
    // linked at 0x400000 and loaded there has offset 0, so the lowest segment address must be
    // added. The mask rounds down to a page start.
    out->push_back({path, (quintptr(info->dlpi_addr) + lowest) & ~(page - 1)});
    return 0;
}

// Opens a module's file for reading, but only when it is a regular file.
bool openModuleFile(const QString &path, QFile &file)
{
    RegularFile::Opened opened = RegularFile::openForReading(path);
    if (opened.status != RegularFile::Status::Open)
        return false;
    if (!file.open(opened.fd.get(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return false;
    // QFile closes the descriptor from here on, so the first owner must let go of it; had the open
    // failed, it would still hold it.
    opened.fd.release();
    return true;
}

template <typename Ehdr, typename Phdr>
std::optional<quintptr> lowestLoadAddress(QFile &file)
{
    Ehdr header;
    // The caller has already read the identification bytes, so the position must go back to the
    // start.
    if (!file.seek(0) || file.read(reinterpret_cast<char *>(&header), sizeof header) != qint64(sizeof header))
        return std::nullopt;
    // The loop below steps by sizeof(Phdr), which is right only when the file's entries have that
    // size.
    if (header.e_phentsize != sizeof(Phdr))
        return std::nullopt;
    quint64 lowest = ~quint64(0);
    for (unsigned i = 0; i < header.e_phnum; ++i) {
        Phdr ph;
        if (!file.seek(qint64(header.e_phoff + quint64(i) * sizeof ph))
            || file.read(reinterpret_cast<char *>(&ph), sizeof ph) != qint64(sizeof ph))
            return std::nullopt;
        if (ph.p_type == PT_LOAD && ph.p_vaddr < lowest)
            lowest = ph.p_vaddr;
    }
    // A position-independent file linked at 0 goes wherever the loader puts it.
    if (lowest == ~quint64(0) || (header.e_type == ET_DYN && lowest == 0))
        return std::nullopt;
    if (header.e_type != ET_DYN && header.e_type != ET_EXEC)
        return std::nullopt;
    return quintptr(lowest & ~quint64(0xfff));
}

} // namespace

namespace ModuleList {

bool enumerate(std::vector<LoadedModule> &out)
{
    // collect takes an empty name for the executable only while the vector is empty, so old
    // entries must go first.
    out.clear();
    dl_iterate_phdr(collect, &out);
    return true;
}

std::optional<quintptr> preferredImageBase(const QString &path)
{
    // The path may come from a crash record, and so name anything at all.
    QFile file;
    if (!openModuleFile(path, file))
        return std::nullopt;
    unsigned char ident[EI_NIDENT];
    if (file.read(reinterpret_cast<char *>(ident), EI_NIDENT) != EI_NIDENT || memcmp(ident, ELFMAG, SELFMAG) != 0)
        return std::nullopt;
    if (ident[EI_CLASS] == ELFCLASS64)
        return lowestLoadAddress<Elf64_Ehdr, Elf64_Phdr>(file);
    if (ident[EI_CLASS] == ELFCLASS32)
        return lowestLoadAddress<Elf32_Ehdr, Elf32_Phdr>(file);
    return std::nullopt;
}

QString versionFromFileName(const QString &fileName)
{
    static const QRegularExpression trailing(QStringLiteral("\\.so((?:\\.\\d+)+)$"));
    const QRegularExpressionMatch match = trailing.match(fileName);
    if (!match.hasMatch())
        return QString();
    QStringList numbers = match.captured(1).mid(1).split(QLatin1Char('.'));
    while (numbers.size() < 4)
        numbers.append(QStringLiteral("0"));
    return numbers.mid(0, 4).join(QLatin1Char('.'));
}

ModuleVersion versionOf(const QString &path)
{
    ModuleVersion result;
    VersionNumbers stamp;
    if (readVersionStamp(path, stamp)) {
        result.present = true;
        result.fileVersion = stamp.text();
        result.fileVersionValue = result.fileVersion;
        return result;
    }
    // The loader's name is usually the soname link; the file it points at
    // carries the full version.
    const QString target = QFileInfo(path).canonicalFilePath();
    // canonicalFilePath is empty when the file does not exist; the given name is then parsed
    // instead.
    const QString numbers = versionFromFileName(QFileInfo(target.isEmpty() ? path : target).fileName());
    if (!numbers.isEmpty()) {
        result.present = true;
        result.fileVersion = numbers;
        result.fileVersionValue = numbers;
    }
    return result;
}

} // namespace ModuleList
