// Paths: bytes to text and back give the same bytes, for every byte string.
#include "FuzzCheck.h"
#include "core/DocPath.h"
#include "core/PathCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzzBytes(data, size);
    const QString path = PathCodec::decode(bytes);
    FUZZ_CHECK(PathCodec::encode(path) == bytes);

    const bool validUtf8 = QString::fromUtf8(bytes).toUtf8() == bytes;
    FUZZ_CHECK(PathCodec::hasRawBytes(path) == !validUtf8);
    if (validUtf8)
        FUZZ_CHECK(path == QString::fromUtf8(bytes));

    // What is shown holds no surrogate of its own: it is always valid text.
    const QString shown = PathCodec::display(path);
    FUZZ_CHECK(QString::fromUtf8(shown.toUtf8()) == shown);

    // A document's path keeps the same bytes, shows the same text, and
    // comes apart into folder and name and back together unchanged.
    const DocPath doc = DocPath::fromBytes(bytes);
    FUZZ_CHECK(DocPath::fromText(doc.text()) == doc && doc.text() == path);
    FUZZ_CHECK(doc.display() == shown && doc.hasRawBytes() == !validUtf8);
    FUZZ_CHECK(doc.folder().join(doc.fileName()) == doc);
    FUZZ_CHECK(!doc.fileName().bytes().contains('/'));
    return 0;
}
