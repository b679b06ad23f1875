#pragma once

// dravik's words in the user's language, through gettext (on Windows, the
// same catalog read by MessageCatalog). The texts in the code are English;
// the zh_CN catalog (cli/po and the engine's words from engine/po, merged
// at build time into dravik.mo) gives the Chinese.
//
//   StartGettext();                          // once, first thing in main
//   Tr("cannot open %1: %2")                 // dravik's own texts
//   DescribeOutcome(outcome, DravikCatalog());  // the engine's words

#include <string>

#include "engine/TextCatalog.h"

// Sets the locale from the environment and binds the catalog found beside
// the program (the build tree's locale/ or the installed share/locale).
void StartGettext();

// `english` in the user's language (a string literal).
const char* Tr(const char* english);

// The engine's words, from the same catalog.
const TextCatalog& DravikCatalog();
