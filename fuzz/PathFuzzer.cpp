// Fuzz target: FPath, the sanitised UTF-16 path value.
//
// Input: text. The whole input is made into paths three ways: as UTF-8
// (FromUtf8), as UTF-16 code units taken from byte pairs, low byte first (the
// wide constructor), and as narrow text under C.UTF-8 (FromNative). The input
// is also split at line feeds into up to three UTF-8 texts, each made into a
// path, for the two-path operations. Checked:
//   - a made path holds no backslash, colon, asterisk, question mark, double
//     quote, less-than, greater-than, vertical bar, CR or LF, except in its
//     first two code units when the second is a colon, and no NUL at all;
//   - Sanitize changes nothing in a made path;
//   - FromNative under C.UTF-8, when it converts, agrees with FromUtf8, and a
//     path made from UTF-8 comes back from its own UTF-8 form unchanged;
//   - HasParentElement is true exactly when an element, split at "/" and "\",
//     is "..";
//   - Append never yields a ".." element that was in neither input, keeps this
//     path's text as its start;
//   - Compare of a path with itself or a copy is 0, Compare(a, b) has the
//     opposite sign of Compare(b, a), and the order is transitive;
//   - StartsWith accepts the empty text and a UTF-8 path's own UTF-8 form;
//   - Filename and Parent return, and each Parent is shorter than its path.

#include <locale.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "paths/FPath.h"

namespace {

using fuzzsupport::CheckFailed;

constexpr int kParentSteps = 16;

std::string Show(const FPath& path) {
    return path.Utf8();
}

bool IsForbidden(char16_t unit) {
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
            return true;
        default:
            return false;
    }
}

void CheckSanitised(const FPath& path, const char* how) {
    const std::u16string& text = path.Text();
    const std::size_t start = text.size() >= 2 && text[1] == u':' ? 2 : 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\0' || (i >= start && IsForbidden(text[i]))) {
            CheckFailed("%s: code unit %zu (U+%04X) survived sanitising in \"%s\"", how, i,
                        static_cast<unsigned>(text[i]), Show(path).c_str());
        }
    }
    FPath again = path;
    if (!(again.Sanitize() == path)) {
        CheckFailed("%s: sanitising \"%s\" again changed it", how, Show(path).c_str());
    }
}

// Elements split at "/" and "\" (empty ones included), counting "..".
std::size_t ParentElements(std::u16string_view text) {
    std::size_t count = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == u'/' || text[i] == u'\\') {
            if (text.substr(start, i - start) == u"..") {
                ++count;
            }
            start = i + 1;
        }
    }
    return count;
}

int Sign(int value) {
    return (value > 0) - (value < 0);
}

void CheckQueries(const FPath& path) {
    if (path.HasParentElement() != (ParentElements(path.Text()) > 0)) {
        CheckFailed("HasParentElement of \"%s\" is %d", Show(path).c_str(),
                    path.HasParentElement());
    }
    if (path.Compare(path) != 0 || path.Compare(FPath(path)) != 0) {
        CheckFailed("\"%s\" does not compare equal to itself", Show(path).c_str());
    }
    if (!path.StartsWith("")) {
        CheckFailed("\"%s\" does not start with the empty text", Show(path).c_str());
    }
    (void)path.Filename();
    // Every Parent is shorter than its path (so a chain of them ends); the
    // first steps of the chain are followed.
    FPath current = path;
    for (int step = 0; step < kParentSteps && !current.empty(); ++step) {
        FPath parent = current.Parent();
        (void)parent.Filename();
        if (parent.Text().size() >= current.Text().size()) {
            CheckFailed("Parent of \"%s\" is \"%s\"", Show(current).c_str(), Show(parent).c_str());
        }
        current = std::move(parent);
    }
}

void CheckPair(const FPath& a, const FPath& b) {
    const int ab = a.Compare(b);
    const int ba = b.Compare(a);
    if (Sign(ab) != -Sign(ba)) {
        CheckFailed("Compare(\"%s\", \"%s\") is %d but the reverse is %d", Show(a).c_str(),
                    Show(b).c_str(), ab, ba);
    }
    if (a == b && ab != 0) {
        CheckFailed("equal texts \"%s\" compare as %d", Show(a).c_str(), ab);
    }

    FPath joined = a;
    joined.Append(b);
    if (ParentElements(joined.Text()) > ParentElements(a.Text()) + ParentElements(b.Text())) {
        CheckFailed("Append(\"%s\", \"%s\") gave \"%s\", with a new \"..\"", Show(a).c_str(),
                    Show(b).c_str(), Show(joined).c_str());
    }
    if (!std::u16string_view(joined.Text()).starts_with(a.Text())) {
        CheckFailed("Append(\"%s\", \"%s\") gave \"%s\", which does not start with the first",
                    Show(a).c_str(), Show(b).c_str(), Show(joined).c_str());
    }
    CheckQueries(joined);
}

void CheckOrder(const FPath& a, const FPath& b, const FPath& c) {
    if (a.Compare(b) < 0 && b.Compare(c) < 0 && a.Compare(c) >= 0) {
        CheckFailed("\"%s\" < \"%s\" < \"%s\" but not the first below the last", Show(a).c_str(),
                    Show(b).c_str(), Show(c).c_str());
    }
    if (a.Compare(b) == 0 && b.Compare(c) == 0 && a.Compare(c) != 0) {
        CheckFailed("\"%s\" == \"%s\" == \"%s\" but not the first and the last", Show(a).c_str(),
                    Show(b).c_str(), Show(c).c_str());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const FPath fromUtf8 = FPath::FromUtf8(bytes);
    CheckSanitised(fromUtf8, "FromUtf8");
    if (!(FPath::FromUtf8(fromUtf8.Utf8()) == fromUtf8)) {
        CheckFailed("\"%s\" does not come back from its UTF-8 form", Show(fromUtf8).c_str());
    }
    if (!fromUtf8.StartsWith(fromUtf8.Utf8())) {
        CheckFailed("\"%s\" does not start with its own text", Show(fromUtf8).c_str());
    }
    if (size <= static_cast<std::size_t>(INT32_MAX) &&
        !(FPath::FromUtf8(bytes.data(), static_cast<std::int32_t>(size)) == fromUtf8)) {
        CheckFailed("the two FromUtf8 forms disagree on \"%s\"", Show(fromUtf8).c_str());
    }

    std::u16string units;
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        units.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    }
    const FPath fromWide(units);
    CheckSanitised(fromWide, "wide");

    // The locale is made once: making it anew for every input (as
    // ScopedUtf8Locale does) maps its files each time and slows the run down.
    static const locale_t utf8 = newlocale(LC_ALL_MASK, "C.UTF-8", nullptr);
    if (utf8 == nullptr) {
        CheckFailed("the C.UTF-8 locale is missing");
    }
    const locale_t previous = uselocale(utf8);
    const std::optional<FPath> fromNative = FPath::FromNative(bytes);
    uselocale(previous);
    if (fromNative) {
        CheckSanitised(*fromNative, "FromNative");
        if (!(*fromNative == fromUtf8)) {
            CheckFailed("FromNative gave \"%s\", FromUtf8 \"%s\"", Show(*fromNative).c_str(),
                        Show(fromUtf8).c_str());
        }
    }

    std::vector<FPath> parts;
    std::size_t start = 0;
    while (parts.size() < 3) {
        const std::size_t end = std::min(bytes.find('\n', start), bytes.size());
        parts.push_back(FPath::FromUtf8(bytes.substr(start, end - start)));
        CheckSanitised(parts.back(), "line");
        if (end == bytes.size()) {
            break;
        }
        start = end + 1;
    }
    while (parts.size() < 3) {
        parts.emplace_back();
    }

    const FPath* all[] = {&fromUtf8, &fromWide, &parts[0], &parts[1], &parts[2]};
    for (const FPath* path : all) {
        CheckQueries(*path);
    }
    for (const FPath* a : all) {
        for (const FPath* b : all) {
            CheckPair(*a, *b);
        }
    }
    CheckOrder(parts[0], parts[1], parts[2]);
    CheckOrder(parts[2], parts[1], parts[0]);
    CheckOrder(fromWide, parts[0], parts[1]);
    return 0;
}
