#include "core/RunPlan.h"

#include "core/EncodingChoice.h"
#include "core/TidyCommand.h"
#include "core/TidyOptionSettings.h"

namespace {

constexpr QLatin1String kLatin1("-latin1");

} // namespace

CommandLine DocumentRequest::commandLine(const QStringList &encodingSwitches, const QString &outputFile,
                                         CommandLineBuilder::Text text) const
{
    CommandLineBuilder line(program, text);
    const auto askForIds = [this, &line] {
        if (messageIds) {
            line.argument(QStringLiteral("--mute-id"));
            line.argument(QStringLiteral("yes"));
        }
    };
    if (automatic) {
        askForIds();
        if (!EncodingChoice::namesEncoding(optionArguments)) {
            for (const QString &encoding : encodingSwitches)
                line.argument(encoding);
        }
        for (const QString &argument : extraArguments)
            line.argument(argument);
        if (!folderConfig.isEmpty())
            line.pathOption(QStringLiteral("-config"), folderConfig);
        if (outputFile.isEmpty()) {
            line.written(optionArguments, optionText);
        } else {
            // The write-back switches give way to "-o": what runs is what
            // the text shows.
            for (const QString &argument : TidyCommand::withoutWriteBack(optionArguments))
                line.argument(argument);
            line.pathOption(QStringLiteral("-o"), outputFile);
        }
    } else {
        // The common options end in "-latin1", which the document's own
        // encoding replaces.
        QStringList arguments = commonArguments;
        if (!encodingSwitches.isEmpty() && !arguments.isEmpty() && arguments.constLast() == kLatin1) {
            arguments.removeLast();
            arguments << encodingSwitches;
        }
        line.written(arguments, TidyCommand::withEncoding(commonOptions, encodingSwitches));
        for (const QString &argument : extraArguments)
            line.argument(argument);
        if (!folderConfig.isEmpty())
            line.pathOption(QStringLiteral("-config"), folderConfig);
        askForIds();
        if (!outputFile.isEmpty())
            line.pathOption(QStringLiteral("-o"), outputFile);
        else if (output == Output::InPlace)
            line.argument(QStringLiteral("-m"));
        else if (output == Output::Copy)
            line.pathOption(QStringLiteral("-o"), outputPath);
    }
    // Where we say where tidy's output goes, a write-back from tidy's
    // configuration files must not send it over the document instead.
    if (!outputFile.isEmpty() || output == Output::CheckOnly || output == Output::Copy) {
        for (const QString &argument : TidyCommand::keepDocumentSwitches())
            line.argument(argument);
    }
    return line.document(documentPath);
}

RunPlan RunPlan::forWindow(const QString &program, const QString &commonOptions)
{
    RunPlan plan;
    plan.kind = Kind::Window;
    plan.program = program;
    // The option string holds no quotes: its switches split at blanks.
    plan.m_commonOptions = commonOptions;
    // The blank that ends the option string would otherwise give an empty last argument, and
    // commandLine() would not find "-latin1" at the end.
    plan.m_commonArguments = commonOptions.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return plan;
}

RunPlan RunPlan::forAutomatic(const QString &program, const QString &optionText, bool writesBack)
{
    RunPlan plan;
    plan.kind = Kind::Automatic;
    plan.program = program;
    plan.m_optionText = optionText;
    plan.m_optionArguments = TidyCommand::splitArguments(optionText);
    plan.output = writesBack ? DocumentRequest::Output::InPlace : DocumentRequest::Output::AsGiven;
    return plan;
}

RunPlan RunPlan::forCheck(const QString &program, const QString &optionText, bool writesBack)
{
    RunPlan plan = forAutomatic(program, optionText, writesBack);
    // This must follow forAutomatic(), which sets its own kind. The output is narrowed to
    // CheckOnly just when no write-back was asked for, so InPlace survives.
    plan.kind = Kind::Check;
    if (!writesBack)
        plan.output = DocumentRequest::Output::CheckOnly;
    return plan;
}

DocumentRequest::Output RunPlan::windowOutput(bool showOnlyErrors, bool writeToSource)
{
    if (showOnlyErrors)
        return DocumentRequest::Output::CheckOnly;
    return writeToSource ? DocumentRequest::Output::InPlace : DocumentRequest::Output::Copy;
}

void RunPlan::shareTidysWhereAllowed(const TidyCommand::ShownConfig &config, int documents)
{
    // Each document's lines hold tidy's text where tidy writes it, which must
    // then be the same for every document.
    if (output != DocumentRequest::Output::AsGiven || !config.allowsBatches() || !config.textAgrees)
        return;
    batchWhereAllowed(config, documents);
    writesMarkup = config.markup;
    forcesOutput = config.forceOutput;
}

void RunPlan::batchWhereAllowed(const TidyCommand::ShownConfig &config, int documents)
{
    if (!config.allowsBatches())
        return;
    batchSize = documents;
    shownErrors = config.showErrors;
}

DocumentRequest RunPlan::requestFor(const DocPath &folder, const DocPath &fileName) const
{
    DocumentRequest request;
    request.documentPath = folder.join(fileName);
    request.program = program;
    request.output = output;
    request.readAs = readAs;
    request.writesMarkup = writesMarkup;
    request.forcesOutput = forcesOutput;
    request.extraArguments = m_extraArguments;
    request.messageIds = m_messageIds;
    qsizetype innermost = -1;
    for (const auto &[below, configFile] : m_folderConfigs) {
        if (request.documentPath.bytes().startsWith(below.bytes()) && below.bytes().size() > innermost) {
            innermost = below.bytes().size();
            request.folderConfig = configFile;
        }
    }
    if (kind == Kind::Window) {
        request.commonOptions = m_commonOptions;
        request.commonArguments = m_commonArguments;
    } else {
        request.automatic = true;
        request.optionText = m_optionText;
        request.optionArguments = m_optionArguments;
    }
    switch (output) {
    case DocumentRequest::Output::Copy:
        // A separator in the prefix would put the copy into another folder
        // and overwrite whatever stands there under that name.
        if (prefix.isEmpty() || TidyCommand::prefixLeavesFolder(prefix))
            request.refusal = QStringLiteral("the prefix \"%1\" would not write beside the document").arg(prefix);
        request.outputPath = request.documentPath.withNamePrefix(prefix);
        break;
    case DocumentRequest::Output::AsGiven:
    case DocumentRequest::Output::InPlace:
    case DocumentRequest::Output::CheckOnly:
        break;
    }
    return request;
}

void RunPlan::setExtraOptions(const TidyOptionSettings &settings)
{
    m_extraArguments = kind == Kind::Window ? settings.arguments() : settings.argumentsNotNamedIn(m_optionArguments);
}

void RunPlan::askForMessageIds()
{
    for (const QString &argument : m_optionArguments) {
        if (argument == QLatin1String("--mute-id") || argument.startsWith(QLatin1String("--mute-id=")))
            return;
    }
    m_messageIds = true;
}

void RunPlan::addFolderConfig(const QString &folder, const QString &configFile)
{
    const DocPath below = DocPath::fromText(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'));
    for (auto &known : m_folderConfigs) {
        if (known.first == below) {
            known.second = configFile;
            return;
        }
    }
    m_folderConfigs.emplace_back(below, configFile);
}

std::vector<QStringList> RunPlan::questions() const
{
    std::vector<QStringList> asked{optionArguments()};
    for (const auto &[folder, configFile] : m_folderConfigs) {
        const QStringList config{QStringLiteral("-config"), configFile};
        if (kind == Kind::Window)
            asked.push_back(m_commonArguments + m_extraArguments + config);
        else
            asked.push_back(m_extraArguments + config + m_optionArguments);
    }
    return asked;
}

QStringList RunPlan::optionArguments() const
{
    if (kind == Kind::Window)
        return m_commonArguments + m_extraArguments;
    return m_extraArguments + m_optionArguments;
}

DocumentRequest RunPlan::requestFor(const DocPath &documentPath) const
{
    return requestFor(documentPath.folder(), documentPath.fileName());
}
