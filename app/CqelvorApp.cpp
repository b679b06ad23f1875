#include "app/CqelvorApp.h"

#include "app/CqelvorDlg.h"
#include "app/RunningJobs.h"
#include "app/res/AppIcon.h"
#include "dravik/Version.h"

CqelvorApp::CqelvorApp(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QString::fromUtf8(version::kAppName));
    setApplicationVersion(QString::fromUtf8(version::kVersion));
    setDesktopFileName(QString::fromUtf8(version::kDialogExecutable));
    setWindowIcon(DravikIcon());
}

bool CqelvorApp::InitInstance() {
    {
        CqelvorDlg dialog;
        dialog.exec();
    }
    // A job still running is stopped, and waited for, so that every file its
    // log shows as written is whole. Its calls on the window, now gone, are
    // answered (and dropped) meanwhile.
    StopRunningJobs([] { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); });
    return false;
}
