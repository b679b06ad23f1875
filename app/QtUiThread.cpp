#include "app/QtUiThread.h"

#include <QCoreApplication>
#include <QThread>

void QtUiThread::Run(const std::function<void()>& call) const {
    QCoreApplication* const app = QCoreApplication::instance();
    if (app == nullptr || QThread::currentThread() == app->thread()) {
        call();
        return;
    }
    QMetaObject::invokeMethod(app, call, Qt::BlockingQueuedConnection);
}
