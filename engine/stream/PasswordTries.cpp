#include "engine/stream/PasswordTries.h"

#include <openssl/crypto.h>

#include <deque>
#include <memory>

#include "platform/TextConvert.h"

namespace {

// The provider's state, shared by its copies and wiped when the last goes.
struct Pending {
    PasswordSource source;
    int maxAsks = 0;
    int asked = 0;
    bool ended = false;  // once nothing was handed out, nothing ever is
    std::deque<std::string> forms;

    ~Pending() {
        for (std::string& form : forms) {
            WipeText(form);
        }
    }
};

}  // namespace

void WipeText(std::string& text) {
    OPENSSL_cleanse(text.data(), text.size());
}

std::vector<std::string> PasswordForms(const std::string& utf8) {
    // Room for both forms at once: a vector that grew would move its strings
    // and leave their bytes in the storage it frees.
    std::vector<std::string> forms;
    forms.reserve(2);
    forms.push_back(utf8);
    std::u16string wide = Utf8ToUtf16(utf8);
    std::string legacy;
    legacy.reserve(wide.size());
    for (const char16_t unit : wide) {
        legacy.push_back(static_cast<char>(unit & 0xFF));
    }
    OPENSSL_cleanse(wide.data(), wide.size() * sizeof(char16_t));
    // Copies, then wipes: a short string moved from keeps its bytes in place.
    if (legacy != utf8) {
        forms.push_back(legacy);
    }
    WipeText(legacy);
    return forms;
}

PasswordProvider ProviderFrom(PasswordSource source, int maxAsks) {
    auto pending = std::make_shared<Pending>();
    pending->source = std::move(source);
    pending->maxAsks = maxAsks;
    return [pending]() -> std::string {
        std::string next;  // the one result, never moved from
        if (pending->ended) {
            return next;
        }
        if (pending->forms.empty() && pending->asked < pending->maxAsks) {
            std::optional<std::string> answer = pending->source(pending->asked++);
            if (answer && !answer->empty()) {
                for (std::string& form : PasswordForms(*answer)) {
                    pending->forms.push_back(form);
                    WipeText(form);
                }
            }
            if (answer) {
                WipeText(*answer);
            }
        }
        if (pending->forms.empty()) {
            pending->ended = true;
            return next;
        }
        next = pending->forms.front();
        WipeText(pending->forms.front());
        pending->forms.pop_front();
        return next;
    };
}
