// The editor's command line: the document's name, whatever it holds, never
// splits an argument nor joins two.
#include "FuzzCheck.h"
#include "core/CommandLine.h"
#include "core/EditorCommand.h"
#include "core/PathCodec.h"

#include <fuzzer/FuzzedDataProvider.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const QString command = QString::fromUtf8(QByteArray::fromStdString(in.ConsumeRandomLengthString(60)));
    const int line = in.ConsumeIntegral<int>();
    const int column = in.ConsumeIntegral<int>();
    const QString path = PathCodec::decode(QByteArray::fromStdString(in.ConsumeRemainingBytesAsString()));

    const CommandLine plain = EditorCommand::expand(command, QStringLiteral("P"), line, column);
    const CommandLine named = EditorCommand::expand(command, path, line, column);
    FUZZ_CHECK(plain.arguments.size() == named.arguments.size());
    return 0;
}
