#include "paths/FPath.h"

#include <algorithm>

#include "platform/FileChecks.h"
#include "platform/Folders.h"
#include "platform/TextConvert.h"

namespace {

using View = std::u16string_view;

constexpr char16_t kSlash = u'/';
constexpr char16_t kBackslash = u'\\';
constexpr char16_t kColon = u':';

bool IsSeparator(char16_t unit) {
    return unit == kSlash || unit == kBackslash;
}

// Characters that Windows forbids in names, plus NUL, which would silently
// cut the name short when it reaches the file system. On Windows every
// control character (U+0001-U+001F) is refused by the file system too, so
// there they are replaced as well; Linux takes them (a tab stays a tab).
bool IsForbidden(char16_t unit) {
#ifdef _WIN32
    if (unit >= 0x01 && unit <= 0x1F) {
        return true;
    }
#endif
    switch (unit) {
        case u'\\':
        case u':':
        case u'*':
        case u'?':
        case u'"':
        case u'<':
        case u'>':
        case u'|':
        case u'\r':
        case u'\n':
        case u'\0':
            return true;
        default:
            return false;
    }
}

// Where the root and the relative part of a path text lie, under Windows
// rules restricted to drive prefixes: "X:" (X not a separator) is a root name,
// and the run of separators after it, if any, is the root directory.
struct Layout {
    std::size_t rootNameEnd = 0;        // 0 or 2
    std::size_t rootSeparatorsEnd = 0;  // end of the separators after the root name
    std::size_t size = 0;

    bool HasRootName() const { return rootNameEnd > 0; }
    bool HasRootSeparators() const { return rootSeparatorsEnd > rootNameEnd; }
    bool HasRelativePart() const { return rootSeparatorsEnd < size; }
};

Layout Analyse(View text) {
    Layout layout;
    layout.size = text.size();
    if (text.size() >= 2 && text[1] == kColon && !IsSeparator(text[0])) {
        layout.rootNameEnd = 2;
    }
    std::size_t end = layout.rootNameEnd;
    while (end < text.size() && IsSeparator(text[end])) {
        ++end;
    }
    layout.rootSeparatorsEnd = end;
    return layout;
}

bool EndsWithSeparator(View text) {
    return !text.empty() && IsSeparator(text.back());
}

// Start of the last element of a text that does not end with a separator.
std::size_t LastElementStart(View text, const Layout& layout) {
    std::size_t pos = text.size();
    while (pos > layout.rootNameEnd && !IsSeparator(text[pos - 1])) {
        --pos;
    }
    return pos;
}

// Walks the elements that Compare orders, one at a time: root name, root
// directory (as "/"), the names, and "." for separators that end the path
// after a name.
class ElementCursor {
public:
    explicit ElementCursor(View text) : text(text), layout(Analyse(text)) {}

    // The next element; false at the end.
    bool Next(View& element) {
        switch (stage) {
            case Stage::RootName:
                stage = Stage::RootSeparators;
                if (layout.HasRootName()) {
                    element = text.substr(0, layout.rootNameEnd);
                    return true;
                }
                [[fallthrough]];
            case Stage::RootSeparators:
                stage = Stage::Names;
                pos = layout.rootSeparatorsEnd;
                if (layout.HasRootSeparators()) {
                    element = u"/";
                    return true;
                }
                [[fallthrough]];
            case Stage::Names:
                while (pos < text.size()) {
                    std::size_t end = pos;
                    while (end < text.size() && !IsSeparator(text[end])) {
                        ++end;
                    }
                    const std::size_t start = pos;
                    pos = end + 1;
                    if (end > start) {
                        element = text.substr(start, end - start);
                        return true;
                    }
                }
                stage = Stage::Done;
                if (layout.HasRelativePart() && EndsWithSeparator(text)) {
                    element = u".";
                    return true;
                }
                [[fallthrough]];
            case Stage::Done:
                return false;
        }
        return false;
    }

private:
    enum class Stage { RootName, RootSeparators, Names, Done };

    View text;
    Layout layout;
    Stage stage = Stage::RootName;
    std::size_t pos = 0;
};

}  // namespace

FPath::FPath(std::u16string_view wide) : text(wide) {
    Sanitize();
}

FPath FPath::FromUtf8(const char* bytes, std::int32_t count) {
    if (bytes == nullptr || count <= 0) {
        return FPath();
    }
    return FromUtf8(std::string_view(bytes, static_cast<std::size_t>(count)));
}

FPath FPath::FromUtf8(std::string_view utf8) {
    FPath path(Unsanitised{}, Utf8ToUtf16(utf8));
    path.Sanitize();
    return path;
}

std::optional<FPath> FPath::FromNative(std::string_view narrow) {
    std::optional<std::u16string> wide = NativeToUtf16(narrow);
    if (!wide) {
        return std::nullopt;
    }
    FPath path(Unsanitised{}, std::move(*wide));
    path.Sanitize();
    return path;
}

FPath& FPath::Sanitize() {
    // A drive prefix ("X:") is left as it is, except that a NUL never survives.
    const std::size_t start = text.size() >= 2 && text[1] == kColon ? 2 : 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char16_t& unit = text[i];
        if (i < start) {
            if (unit == u'\0') {
                unit = u'_';
            }
        } else if (IsForbidden(unit)) {
            unit = unit == kBackslash ? kSlash : u'_';
        }
    }
    return *this;
}

FPath& FPath::Append(const FPath& tail) {
    const View other = tail.text;
    if (other.empty()) {
        return *this;
    }
    if (!text.empty() && text.back() != kSlash) {
        text.push_back(kSlash);
    }
    const std::size_t first = other.find_first_not_of(kSlash);
    if (first != View::npos) {
        text.append(other.substr(first));
    }
    return *this;
}

bool FPath::StartsWith(std::string_view utf8) const {
    const std::u16string prefix = Utf8ToUtf16(utf8);
    return View(text).starts_with(prefix);
}

FPath FPath::Filename() const {
    const View view = text;
    if (view.empty()) {
        return FPath();
    }
    const Layout layout = Analyse(view);
    if (EndsWithSeparator(view)) {
        if (layout.HasRelativePart()) {
            return FPath(u".");
        }
        return FPath(view.substr(layout.rootNameEnd, 1));  // the root directory
    }
    const std::size_t start = LastElementStart(view, layout);
    if (start == view.size()) {
        return FPath(view);  // a root name alone, such as "C:"
    }
    return FPath(view.substr(start));
}

FPath FPath::Parent() const {
    const View view = text;
    if (view.empty()) {
        return FPath();
    }
    const Layout layout = Analyse(view);
    if (EndsWithSeparator(view)) {
        if (!layout.HasRelativePart()) {
            return FPath(view.substr(0, layout.rootNameEnd));
        }
        std::size_t end = view.size();
        while (IsSeparator(view[end - 1])) {
            --end;
        }
        return FPath(view.substr(0, end));
    }
    std::size_t end = LastElementStart(view, layout);
    if (end == view.size()) {
        return FPath();  // a root name alone has no parent
    }
    while (end > layout.rootNameEnd && IsSeparator(view[end - 1])) {
        --end;
    }
    if (end == layout.rootNameEnd && layout.HasRootSeparators()) {
        ++end;  // keep the root directory, as a single separator
    }
    return FPath(view.substr(0, end));
}

int FPath::Compare(const FPath& other) const {
    ElementCursor mine(text);
    ElementCursor theirs(other.text);
    View a;
    View b;
    for (;;) {
        const bool haveMine = mine.Next(a);
        const bool haveTheirs = theirs.Next(b);
        if (!haveMine || !haveTheirs) {
            return haveMine == haveTheirs ? 0 : (haveMine ? 1 : -1);
        }
        const int order = a.compare(b);
        if (order != 0) {
            return order < 0 ? -1 : 1;
        }
    }
}

bool FPath::HasParentElement() const {
    const View view = text;
    std::size_t pos = 0;
    while (pos <= view.size()) {
        std::size_t end = pos;
        while (end < view.size() && !IsSeparator(view[end])) {
            ++end;
        }
        if (view.substr(pos, end - pos) == u"..") {
            return true;
        }
        pos = end + 1;
    }
    return false;
}

bool FPath::IsFolder() const {
    return ::IsFolder(Utf8());
}

std::error_code FPath::CreateFolders() const {
    return ::CreateFolders(Utf8());
}

std::string FPath::Utf8() const {
    return Utf16ToUtf8(text);
}

std::filesystem::path FPath::Native() const {
    return NativePath(Utf8());
}
