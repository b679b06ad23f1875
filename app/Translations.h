#pragma once

// The dialog's language: its own texts and the engine's words from
// qelvor_<language>.qm, and Qt's standard buttons and file choosers from
// Qt's qtbase_<language>.qm, both or neither, so that no window mixes two
// languages.

#include <QStringList>
#include <QTranslator>
#include <memory>
#include <vector>

// Translators installed for as long as the object lives.
class Translations {
public:
    Translations() = default;
    ~Translations();
    Translations(const Translations&) = delete;
    Translations& operator=(const Translations&) = delete;

    // Installs the translations of `language` ("zh_CN"; empty for English)
    // from the first of `folders` that holds the dialog's .qm, with Qt's
    // own. False when either is missing: the dialog then stays in English.
    bool Install(const QString& language, const QStringList& folders);

    // Where the dialog's .qm files are looked for: beside the program
    // (translations/, as in the build tree) and in the installed share
    // folder (../share/dravik/translations).
    static QStringList Folders();

private:
    void Remove();

    std::vector<std::unique_ptr<QTranslator>> installed;
};
