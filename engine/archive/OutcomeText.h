#pragma once

// Words for what became of entries and of a whole run, for the front ends'
// logs and messages, in the language of the catalog given (English by
// default). The engine itself prints nothing.

#include <string>

#include "engine/TextCatalog.h"
#include "engine/archive/EntryOutcome.h"
#include "engine/archive/ExtractTotals.h"

// The line for an entry that was not written as it was named (failed, cut
// short, skipped, renamed); empty for one written as named, and for folder
// entries skipped because folders were not asked for.
std::string DescribeOutcome(const EntryOutcome& outcome,
                            const TextCatalog& catalog = EnglishCatalog());

// "5 written (1 under another name), 1 failed, 2 skipped, 3 kept".
std::string DescribeTotals(const ExtractTotals& totals,
                           const TextCatalog& catalog = EnglishCatalog());

// "cannot create the folder a/b: Read-only file system (entries not
// written: 3)", or, when a file stands where it goes, "cannot create the
// folder a/b: a file stands in its place (entries not written: 3)". The
// entries counted are those that failed for it (its own folder entry
// included).
std::string DescribeUnmadeFolder(const UnmadeFolder& folder,
                                 const TextCatalog& catalog = EnglishCatalog());

// Why the run ended before the end of the archive; empty when it did not.
std::string DescribeEnd(const ExtractTotals& totals, const std::string& backup,
                        const TextCatalog& catalog = EnglishCatalog());

// What is wrong with a damaged payload (PayloadDamaged), where, and whether
// it came after the archive's end.
std::string DescribeDamage(const ExtractTotals& totals, const std::string& backup,
                           const TextCatalog& catalog = EnglishCatalog());

// A note on bytes after the end of the compressed data, which are no damage
// (saying so when they begin a second compressed stream); empty when there
// are none.
std::string DescribeTrailing(const ExtractTotals& totals, const std::string& backup,
                             const TextCatalog& catalog = EnglishCatalog());

// A note on data after the archive's end marker, which is no damage; empty
// when there is none.
std::string DescribeAfterEndMarker(const ExtractTotals& totals, const std::string& backup,
                                   const TextCatalog& catalog = EnglishCatalog());

// The reason behind an errno value, in the catalog's language: the common
// ones have words of their own, so that a sentence never mixes languages.
std::string DescribeSystemError(int systemError, const TextCatalog& catalog = EnglishCatalog());

// An entry type's name ("symbolic link", ...) in the catalog's language.
std::string DescribeEntryType(EntryType type, const TextCatalog& catalog = EnglishCatalog());
