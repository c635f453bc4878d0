#pragma once

#include "core/DocPath.h"

#include "core/DocumentResult.h"
#include "core/FiledLines.h"

#include <QByteArray>
#include <QString>

#include <vector>

// A run's results written out for later: as CSV, one row per document, and
// as text, the messages grouped per document.
namespace RunReport {

struct Document
{
    DocPath path;
    DocumentResult result;
    std::vector<FiledLine> lines;
};

// "path,result,errors,warnings,exit status,changed,access,written" and a row
// per document, fields quoted where they hold a comma, a quote or a line
// break. "changed" says that tidy's output differs from the document,
// "written" that it was put in place; columns only ever come at the end.
QByteArray csv(const std::vector<Document> &documents);

// Each document's path and result, then its messages, indented.
QByteArray text(const std::vector<Document> &documents, const QString &summary);

// One CSV field, quoted when it needs to be.
QString csvField(const QString &value);

} // namespace RunReport
