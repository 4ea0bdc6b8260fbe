#include "Shell.h"

#include <QProcess>
#include <QStringList>

#include "Exceptions.h"

void Shell::Execute(const std::string& program, const std::vector<std::string>& arguments,
                    const std::filesystem::path& workingDirectory) {
    QStringList args;
    for (const auto& a : arguments) args << QString::fromStdString(a);
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setInputChannelMode(QProcess::ManagedInputChannel);
    if (!workingDirectory.empty())
        process.setWorkingDirectory(QString::fromStdString(workingDirectory.string()));
    process.start(QString::fromStdString(program), args, QIODevice::ReadOnly);
    if (!process.waitForStarted(-1)) {
        throw RuntimeException("Could not start " + program + ": " +
                               process.errorString().toStdString());
    }
    process.waitForFinished(-1);
    result_ = process.readAll().toStdString();
    errorCode_ = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}
