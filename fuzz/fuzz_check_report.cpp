// What the headless check prints: one record per line of text and per
// workflow command, and JSON and XML documents that always parse, whatever
// bytes the file's name and tidy's messages hold.
#include "FuzzCheck.h"
#include "core/CheckReport.h"
#include "core/DocPath.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QXmlStreamReader>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    CheckReport::FileReport report;
    report.path = DocPath::fromBytes(QByteArray::fromStdString(in.ConsumeRandomLengthString(60)));
    while (in.remaining_bytes() > 0 && report.lines.size() < 8) {
        FiledLine line;
        // The cutter never hands over a line break; everything else may come.
        line.text = QString::fromUtf8(QByteArray::fromStdString(in.ConsumeRandomLengthString(80)))
                        .remove(QLatin1Char('\n'))
                        .remove(QLatin1Char('\r'));
        line.to = MessageSort::destinationOf(line.text);
        line.position = MessageSort::positionOf(line.text);
        if (line.to.filed())
            report.lines.push_back(line);
    }

    for (const FiledLine &line : report.lines) {
        const QString text = CheckReport::annotation(report.path, line);
        FUZZ_CHECK(!text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')));
        FUZZ_CHECK(text.startsWith(CheckReport::escapedName(report.path) + QLatin1Char(':')));
        const QString command = CheckReport::githubCommand(report.path, line);
        FUZZ_CHECK(!command.contains(QLatin1Char('\n')) && !command.contains(QLatin1Char('\r')));
    }

    // The XML documents parse, with the file and its messages in them.
    const std::vector<CheckReport::FileReport> reports{report};
    for (const QByteArray &document :
         {CheckReport::checkstyleDocument(reports), CheckReport::junitDocument(reports, 1234)}) {
        QXmlStreamReader xml(document);
        int files = 0;
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement
                && (xml.name() == QLatin1String("file") || xml.name() == QLatin1String("testcase"))) {
                ++files;
            }
        }
        FUZZ_CHECK(!xml.hasError() && files == 1);
    }

    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(CheckReport::jsonObject(report), &error);
    FUZZ_CHECK(error.error == QJsonParseError::NoError && json.isObject());
    FUZZ_CHECK(json.object().value(QStringLiteral("path")).toString() == report.path.display());
    FUZZ_CHECK(json.object().value(QStringLiteral("messages")).toArray().size() == qsizetype(report.lines.size()));
    return 0;
}
