#pragma once

#include <QByteArray>
#include <QString>

#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <vector>

// The messages a project has accepted for now, so that a check fails on new
// ones only. A message is known by its path, tidy's identifier and its text,
// never by its line: an edit above it does not make it new. The file lists
// each once with how often it occurs, sorted, one to a line, so that it
// diffs well under version control:
//
//   {"velquin_baseline": 1, "messages": [
//   {"count":2,"id":"MISSING_ENDTAG_FOR","path":"site/a.html","text":"missing </p>"},
//   ...
//   ]}
//
// A path that is not UTF-8 also comes as its bytes in base64 ("path_bytes").
class CheckBaseline
{
public:
    struct Entry
    {
        QString path; // PathCodec form: bytes that are not UTF-8 kept
        QString id;   // empty when tidy gave none
        QString text;
        int count = 0;
    };

    // Empty when the text is no baseline; `error` then says where it is
    // damaged.
    static std::optional<CheckBaseline> parse(const QByteArray &text, QString &error);

    void add(const QString &path, const QString &id, const QString &text);
    // Whether the message is known, and so takes one of its count.
    bool take(const QString &path, const QString &id, const QString &text);
    // What is known and was not taken, for the paths given only: a file
    // that was not checked this time has fixed nothing.
    std::vector<Entry> remaining(const std::set<QString> &paths) const;

    QByteArray toText() const;
    bool isEmpty() const { return m_counts.empty(); }

private:
    using Key = std::tuple<QByteArray, QString, QString>;
    std::map<Key, int> m_counts;
};
