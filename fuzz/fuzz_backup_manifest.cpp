// Backup manifests, which Undo acts on: whatever the text, an entry names a
// whole path without NUL and a backup in the run folder, and a line is
// accepted only as the writer spells it (one line, one reading).
#include "FuzzCheck.h"
#include "core/BackupManifest.h"

using namespace BackupManifest;

namespace {

Entry keptFor(int id)
{
    Entry entry;
    entry.id = id;
    entry.backupName = QStringLiteral("1-x");
    entry.mode = 0644;
    entry.path = DocPath::fromBytes("/p");
    entry.original = {1, 2, 3};
    return entry;
}

// The line as the writer would put down what was read from it.
QByteArray rewritten(const QByteArray &line)
{
    const QList<QByteArray> fields = line.split(' ');
    bool idOk = false;
    const int id = fields.value(1).toInt(&idOk);
    if (fields[0] == "kept" || fields[0] == "created") {
        const Manifest m = parse(headerLine() + line + '\n');
        if (m.unreadableLines != 0 || m.entries.size() != 1)
            return {};
        const Entry &e = m.entries[0];
        return e.kind == Entry::Kind::Created ? createdLine(e.path, e.result) : keptLine(e);
    }
    if ((fields[0] == "replaced" || fields[0] == "dropped") && idOk && id >= 0) {
        const QByteArray kept = keptLine(keptFor(id));
        const Manifest m = parse(headerLine() + kept + line + '\n');
        if (m.unreadableLines != 0)
            return {};
        if (fields[0] == "dropped") {
            FUZZ_CHECK(m.entries.isEmpty());
            return droppedLine(id);
        }
        FUZZ_CHECK(m.entries.size() == 1);
        return replacedLine(id, m.entries[0].result);
    }
    if (line == "undone") {
        FUZZ_CHECK(parse(headerLine() + line + '\n').undone);
        return undoneLine();
    }
    return {};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text = fuzzBytes(data, size);
    const Manifest manifest = parse(text);
    if (!manifest.valid)
        FUZZ_CHECK(manifest.entries.isEmpty() && !manifest.undone);
    for (const Entry &entry : manifest.entries) {
        FUZZ_CHECK(entry.path.bytes().startsWith('/') && !entry.path.bytes().contains('\0'));
        if (entry.kind == Entry::Kind::Replaced) {
            FUZZ_CHECK(!entry.backupName.isEmpty() && !entry.backupName.contains(QLatin1Char('/'))
                       && !entry.backupName.contains(QChar(0)) && entry.backupName != QLatin1String(".")
                       && entry.backupName != QLatin1String(".."));
            FUZZ_CHECK(entry.mode <= 07777 && entry.original.size >= 0);
        }
        FUZZ_CHECK(entry.result.mtimeNsec >= 0 && entry.result.mtimeNsec <= 999999999);
    }

    const QList<QByteArray> lines = text.split('\n');
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const QByteArray again = rewritten(lines[i]);
        if (!again.isEmpty())
            FUZZ_CHECK(again == lines[i] + '\n');
    }
    return 0;
}
