#pragma once

// TextCatalog: where the words a user reads come from. The engine and the
// code the front ends share write English; each front end passes a catalog
// that gives the user's language (Qt's translator in the dialog, gettext in
// dravik). The English texts are the keys, each within a context.
//
//   catalog.Translate("outcome", "cannot write %1: %2")
//   FillIn(text, {path, reason})       // %1, %2, ... in the translated text

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

class TextCatalog {
public:
    virtual ~TextCatalog() = default;

    // `english` in the user's language; English itself when there is no
    // translation. Both arguments are string literals.
    virtual std::string Translate(const char* context, const char* english) const;
    // The form of a text with a count that suits `count`, with "%n" replaced
    // by the count. `plural` is the key ("%n files"), `singular` the English
    // form for one ("%n file"). English takes `singular` for 1 and `plural`
    // otherwise; a translation has the forms its language has.
    virtual std::string TranslatePlural(const char* context, const char* singular,
                                        const char* plural, std::int64_t count) const;

    // True when the user reads English, so that words from elsewhere (the C
    // library's error texts, a library's own messages) fit into a sentence.
    virtual bool SpeaksEnglish() const { return true; }
};

// The catalog that leaves every text in English.
const TextCatalog& EnglishCatalog();

// `text` with each "%n" replaced by `count`.
std::string WithCount(std::string_view text, std::int64_t count);

// `text` with %1 ... %9 replaced by the arguments in order; "%%" is one "%".
// A placeholder without an argument is left as it is.
std::string FillIn(std::string_view text, std::initializer_list<std::string_view> args);
