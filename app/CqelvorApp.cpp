#include "app/CqelvorApp.h"

#include "app/CqelvorDlg.h"
#include "app/res/AppIcon.h"
#include "app/res/Version.h"

CqelvorApp::CqelvorApp(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QString::fromUtf8(version::kAppName));
    setApplicationVersion(QString::fromUtf8(version::kVersion));
    setDesktopFileName(QString::fromUtf8(version::kExecutable));
    setWindowIcon(DravikIcon());
}

bool CqelvorApp::InitInstance() {
    CqelvorDlg dialog;
    dialog.exec();
    return false;
}
