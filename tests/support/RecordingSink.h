#pragma once

#include "core/BatchRun.h"

#include <QList>
#include <QStringList>

// What a run showed, as the window's lists would read it: the names it
// announced, its lines (a line delivered again in pieces replaces its
// earlier text) and each entry's result.
class RecordingSink : public RunSink
{
public:
    void entryStarting(int) override {}
    void announce(int, const DocPath &path) override;
    void lineAdded(int, const FiledLine &line) override;
    void lastLineUpdated(int, const FiledLine &line) override;
    void entryFinished(int, const DocumentResult &result) override;

    QStringList announced;
    QStringList lines;
    QList<DocumentResult> results;
};
