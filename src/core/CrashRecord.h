#pragma once

#include "core/ReportData.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// What is left behind when the program ends on a fatal signal or in
// std::terminate: a small text file, written by the crash handler while the
// process can no longer be trusted, and read back at the next start.
//
//   Velquin crash record
//   version: 1.2.1.36
//   time: 1712345678                   seconds since the epoch, UTC
//   thread: 4242                       kernel thread id
//   signal: 11 SIGSEGV
//   address: 0x10                      faulting address, or the instruction
//   pc: 0x55d0c0ffee12                 the interrupted instruction
//   exception-type: St13runtime_error  std::terminate with a live exception
//   exception-message: boom
//   frame: 0x55d0c0ffee12 0x1e12 /usr/bin/velquin   address, offset, module
//   frames-left-out: 12
//   module: 0x55d0c0fed000 /usr/bin/velquin        start, path
//   end
//
// Text values escape backslash, CR and LF; everything else is the bytes as
// they are (paths are decoded losslessly).

// One frame of the recorded stack: its address in the crashed process, the
// module file that held it and the offset from that module's start. A frame
// in no module has an empty path and offset 0.
struct CrashFrame
{
    quintptr address = 0;
    quintptr moduleOffset = 0;
    QString modulePath;
};

struct CrashRecord
{
    QString version;
    QDateTime time; // local time
    quint64 threadId = 0;
    int signalNumber = 0;
    QString signalName;
    quintptr faultAddress = 0;
    quintptr instructionAddress = 0;
    QString exceptionType; // as the runtime names it (mangled)
    QString exceptionMessage;
    std::vector<CrashFrame> frames;
    int framesLeftOut = 0;
    std::vector<LoadedModule> modules;
    // The closing line was written: the handler got through to the end.
    bool complete = false;
    // Set by the reader, not by the text: the file was longer than what was
    // read of it, and this was its size.
    std::optional<qint64> cutFromSize;
};

// Builds the record's lines in a buffer of the caller's, never allocating
// and calling nothing that is not safe inside a signal handler. A line that
// does not fit is dropped whole and the writer remembers the overflow.
class CrashRecordWriter
{
public:
    CrashRecordWriter(char *buffer, std::size_t capacity);

    void header();
    void text(const char *key, const char *value);
    void text(const char *key, const char *value, std::size_t length);
    void number(const char *key, std::uint64_t value);
    void address(const char *key, std::uint64_t value);
    void signal(int number, const char *name);
    void frame(std::uint64_t address, std::uint64_t offset, const char *path, std::size_t pathLength);
    void module(std::uint64_t start, const char *path, std::size_t pathLength);
    void end();

    const char *data() const { return m_buffer; }
    std::size_t size() const { return m_size; }
    // Empties the buffer once its lines have been written out.
    void clear() { m_size = 0; }
    bool overflowed() const { return m_overflowed; }

private:
    bool put(const char *text, std::size_t length);
    bool putEscaped(const char *text, std::size_t length);
    bool putDecimal(std::uint64_t value);
    bool putHex(std::uint64_t value);
    void finishLine(std::size_t lineStart, bool ok);

    char *m_buffer;
    std::size_t m_capacity;
    std::size_t m_size = 0;
    bool m_overflowed = false;
};

namespace CrashRecordFormat {

// The first line of every record.
inline constexpr char kHeader[] = "Velquin crash record";

// What is read of a record file at most. A record the handler writes stays
// far below it (64 frames, a line per loaded module); a longer file was not
// written by it alone, and the rest of it is left out.
inline constexpr qint64 kMaxRecordBytes = 1024 * 1024;

// Reads a record; none when the text does not start with the header. A
// record cut short (the handler died on the way) gives what it holds.
std::optional<CrashRecord> parse(const QByteArray &text);

// "The program ended after SIGSEGV at 0000000000000010.", followed on a line
// of its own by the uncaught exception's message when there was one.
QString message(const CrashRecord &record);

} // namespace CrashRecordFormat
