/*
 * Maps an entry type to a string literal, so the pointer stays valid for the whole run and is not
 * freed.
 */
#include "engine/archive/EntryOutcome.h"

const char* EntryTypeName(EntryType type) {
    switch (type) {
        case EntryType::File:
            return "file";
        case EntryType::Folder:
            return "folder";
        case EntryType::HardLink:
            return "hard link";
        case EntryType::SymbolicLink:
            return "symbolic link";
        case EntryType::CharacterDevice:
            return "character device";
        case EntryType::BlockDevice:
            return "block device";
        case EntryType::Fifo:
            return "FIFO";
        case EntryType::Socket:
            return "socket";
        // Shares the final return with values outside the enumerators; having no default label
        // lets compilers warn when a new type lacks a case.
        case EntryType::Unknown:
            break;
    }
    return "entry of unknown type";
}
