#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>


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

// Points the program file, the temporary folder and the user's state at
// folders of the test's own, restoring the real ones when it goes out of
// scope. Headless: what a window test adds stands in support/ui/.
class TestEnvironment
{
public:
    TestEnvironment();
    ~TestEnvironment();
    TestEnvironment(const TestEnvironment &) = delete;
    TestEnvironment &operator=(const TestEnvironment &) = delete;

    Scratch &programFolder() { return m_program; }
    QString programFile() const;

private:
    Scratch m_program;
};

// A copy of a script from tests/tools as `tidy` in the program folder.
void installFakeTidy(TestEnvironment &env, const QString &scriptName = QStringLiteral("fake_tidy.sh"));

// Has tests/tools/record_args.sh stand in for tidy, recording the arguments
// of every call in `file` until RECORD_ARGS_FILE is unset.
void recordArgumentsIn(TestEnvironment &env, const QString &file);

// What record_args.sh recorded in `file`: the arguments of all its calls one
// after the other, each as its bytes.
QList<QByteArray> recordedArguments(const QString &file);

// Removes every FAKE_TIDY_* variable, so that what a test told the stand-in
// does not reach the next test.
void clearFakeTidySettings();

// Where the real tidy lives on PATH, or an empty text.
QString realTidy();
