#include "app/CqelvorApp.h"

#include <QFileInfo>

#include "app/CqelvorDlg.h"
#include "app/RunningJobs.h"
#include "app/res/AppIcon.h"
#include "dravik/Version.h"
#include "platform/UserLanguage.h"

namespace {

// A path from the command line as the fields show it: absolute.
QString FieldPath(const QString& argument) {
    return argument.isEmpty() ? argument : QFileInfo(argument).absoluteFilePath();
}

}  // namespace

CqelvorApp::CqelvorApp(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QString::fromUtf8(version::kAppName));
    setApplicationVersion(QString::fromUtf8(version::kVersion));
    setDesktopFileName(QString::fromUtf8(version::kDesktopId));
    setWindowIcon(DravikIcon());
    translations.Install(QString::fromStdString(UserLanguage()), Translations::Folders());
}

bool CqelvorApp::InitInstance() {
    {
        CqelvorDlg dialog;
        const QStringList arguments = QCoreApplication::arguments().mid(1);
        if (!arguments.isEmpty()) {
            dialog.Preset(FieldPath(arguments.value(0)), FieldPath(arguments.value(1)));
        }
        dialog.exec();
    }
    // A job still running is stopped, and waited for, so that every file its
    // log shows as written is whole. Its calls on the window, now gone, are
    // answered (and dropped) meanwhile.
    StopRunningJobs([] { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); });
    return false;
}
