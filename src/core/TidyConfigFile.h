#pragma once

#include <QByteArray>
#include <QString>

#include <utility>
#include <vector>

// tidy's own configuration file ("-config"): one "name: value" a line
// (a colon, never "="),
// "#" and "//" start comments, a line that starts with a blank goes on
// with the value above it, a value may stand in quotation marks.
namespace TidyConfigFile {

struct Entry
{
    QString name;
    QString value;
    int line = 0; // 1-based, where the name stands
};

std::vector<Entry> parse(const QByteArray &text);

// A file that tidy reads back as these options with these values, in this
// order, after the comment lines of `heading`.
QByteArray write(const std::vector<std::pair<QString, QString>> &options, const QString &heading = QString());

// A value as the file holds it: in quotation marks where blanks at its end,
// a quotation mark at the start or nothing at all would otherwise be lost.
QString quoted(const QString &value);

// Whether tidy reads the value back from a file as it is. It cannot where
// the value starts with a blank (tidy drops those, in quotation marks too),
// holds a line break, or must be quoted and holds both kinds of marks.
bool keptExactly(const QString &value);

} // namespace TidyConfigFile
