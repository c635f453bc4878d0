#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>


class THauptfenster;

// A temporary folder with helpers to make files in it.
class Scratch
{
public:
    Scratch();
    QString path() const { return m_dir.path() + QLatin1Char('/'); }
    // Writes a file (folders created as needed) and returns its full path.
    QString write(const QString &relative, const QByteArray &content = "<p>x</p>\n") const;
    QString mkdir(const QString &relative) const;
    QByteArray read(const QString &relative) const;

private:
    QTemporaryDir m_dir;
};

// Points the program file at a folder of the test's own and answers every
// prompt, restoring the real behaviour when it goes out of scope.
class TestEnvironment
{
public:
    TestEnvironment();
    ~TestEnvironment();

    Scratch &programFolder() { return m_program; }
    QString programFile() const;

    // Files the next "Add files..." dialog returns; empty means Cancel.
    QStringList filesToPick;
    // Critical boxes shown so far, as "title|text".
    QStringList criticalBoxes;
    // Exceptions that reached the application's exception route.
    QStringList exceptions;

private:
    Scratch m_program;
};

// A copy of a script from tests/tools as `tidy` in the program folder.
void installFakeTidy(TestEnvironment &env, const QString &scriptName = QStringLiteral("fake_tidy.sh"));

// Removes every FAKE_TIDY_* variable, so that what a test told the stand-in
// does not reach the next test.
void clearFakeTidySettings();

// Where the real tidy lives on PATH, or an empty text.
QString realTidy();
