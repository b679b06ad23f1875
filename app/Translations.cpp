#include "app/Translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>

Translations::~Translations() {
    Remove();
}

void Translations::Remove() {
    for (const std::unique_ptr<QTranslator>& translator : installed) {
        QCoreApplication::removeTranslator(translator.get());
    }
    installed.clear();
}

bool Translations::Install(const QString& language, const QStringList& folders) {
    Remove();
    if (language.isEmpty()) {
        return false;
    }
    auto own = std::make_unique<QTranslator>();
    bool found = false;
    for (const QString& folder : folders) {
        if (own->load(QStringLiteral("qelvor_") + language, folder)) {
            found = true;
            break;
        }
    }
    if (!found) {
        return false;
    }
    // Qt's own words too, or the standard buttons and the file choosers would
    // stay in English beside the dialog's translated texts.
    auto qt = std::make_unique<QTranslator>();
    if (!qt->load(QStringLiteral("qtbase_") + language,
                  QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        return false;
    }
    QCoreApplication::installTranslator(own.get());
    QCoreApplication::installTranslator(qt.get());
    installed.push_back(std::move(own));
    installed.push_back(std::move(qt));
    return true;
}

QStringList Translations::Folders() {
    const QDir program(QCoreApplication::applicationDirPath());
    return {program.filePath(QStringLiteral("translations")),
            program.filePath(QStringLiteral("../share/dravik/translations"))};
}
