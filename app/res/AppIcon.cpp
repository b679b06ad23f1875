#include "AppIcon.h"

#include <QSize>
#include <QString>
#include <QtGlobal>

// Registers the embedded icons. The resources also register themselves when the
// program starts (the library is an object library, so the generated registration
// code is always linked in); registering twice is harmless.
static void InitDravikResources() {
    Q_INIT_RESOURCE(dravik);
}

QIcon DravikIcon() {
    InitDravikResources();
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 128, 256}) {
        icon.addFile(QStringLiteral(":/icons/dravik-%1.png").arg(size), QSize(size, size));
    }
    return icon;
}
