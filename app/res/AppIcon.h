#pragma once

#include <QIcon>

// The application icon, built from the PNGs embedded under ":/icons/"
// (dravik-16.png, -24, -32, -48, -128 and -256). Needs a QGuiApplication.
QIcon DravikIcon();
