#include "Shell.h"

#include <QProcess>
#include <QStringList>

#include "Exceptions.h"
#include "LongWork.h"

void Shell::Execute(const std::string& program, const std::vector<std::string>& arguments,
                    const std::filesystem::path& workingDirectory) {
    QStringList args;
    for (const auto& a : arguments) args << QString::fromStdString(a);
    std::string result;
    int errorCode = 0;
    // The program runs as long as it takes (an archive of a large library, say): it is waited
    // for as a long work, so that the windows keep painting meanwhile. The process object
    // lives and ends on the thread that waits for it.
    LongWork::Run([&] {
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
        result = process.readAll().toStdString();
        errorCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    });
    result_ = std::move(result);
    errorCode_ = errorCode;
}
