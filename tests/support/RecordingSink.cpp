/*
 * Keeps what a run reports in plain lists, in order of arrival.
 */
#include "support/RecordingSink.h"

void RecordingSink::announce(int, const DocPath &path)
{
    announced << path.fileName().display();
}

void RecordingSink::lineAdded(int, const FiledLine &line)
{
    lines << line.text;
}

void RecordingSink::lastLineUpdated(int, const FiledLine &line)
{
    // Needs a line added before: last() requires a list that is not empty.
    lines.last() = line.text;
}

void RecordingSink::entryFinished(int, const DocumentResult &result)
{
    results << result;
}
