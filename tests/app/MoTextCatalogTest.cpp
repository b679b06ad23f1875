// The dialog's words from the gettext catalog built for the Win32 dialog:
// every text of the .ts under its context, the engine's words under theirs,
// English for anything else and when there is no catalog.
// (The paths are relative to the folder the test runs in.)

#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "TestFiles.h"
#include "app/Messages.h"
#include "app/MoTextCatalog.h"

namespace {

const std::filesystem::path kMoFolder = DRAVIK_MO_DIR;
const std::filesystem::path kTsFile = DRAVIK_TS_FILE;

std::string XmlText(std::string text) {
    const std::pair<std::string, std::string> entities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&apos;", "'"}, {"&quot;", "\""}, {"&amp;", "&"}};
    for (const auto& [entity, character] : entities) {
        for (std::size_t at = text.find(entity); at != std::string::npos;
             at = text.find(entity, at + character.size())) {
            text.replace(at, entity.size(), character);
        }
    }
    return text;
}

// Each message of the .ts (all in the context "qelvor"): source, translation.
std::vector<std::pair<std::string, std::string>> TsMessages() {
    const std::string ts = ReadFile(kTsFile);
    const std::regex message(R"(<source>([^<]*)</source>\s*<translation>([^<]*)</translation>)");
    std::vector<std::pair<std::string, std::string>> messages;
    for (auto match = std::sregex_iterator(ts.begin(), ts.end(), message);
         match != std::sregex_iterator(); ++match) {
        messages.emplace_back(XmlText((*match)[1]), XmlText((*match)[2]));
    }
    return messages;
}

TEST(MoTextCatalog, EveryTextOfTheDialogsTranslationIsFoundUnderItsContext) {
    const MoTextCatalog catalog = MoTextCatalog::ForLanguage(kMoFolder, "zh_CN");
    const auto messages = TsMessages();
    ASSERT_GT(messages.size(), 20u) << "the .ts was not read: " << kTsFile;
    for (const auto& [english, chinese] : messages) {
        EXPECT_EQ(catalog.Translate(messages::kContext, english.c_str()), chinese) << english;
    }
    EXPECT_FALSE(catalog.SpeaksEnglish());
}

// Each numerus message of the .ts (source with %n, its one Chinese form).
std::vector<std::pair<std::string, std::string>> TsCountedMessages() {
    const std::string ts = ReadFile(kTsFile);
    const std::regex message(
        R"(<source>([^<]*)</source>\s*<translation>\s*<numerusform>([^<]*)</numerusform>)");
    std::vector<std::pair<std::string, std::string>> messages;
    for (auto match = std::sregex_iterator(ts.begin(), ts.end(), message);
         match != std::sregex_iterator(); ++match) {
        messages.emplace_back(XmlText((*match)[1]), XmlText((*match)[2]));
    }
    return messages;
}

// A text with a count: the catalog's one Chinese form with the count in
// it, whatever the count; English without a catalog has a form for one.
TEST(MoTextCatalog, TextsWithACountHaveTheirForms) {
    const MoTextCatalog chinese = MoTextCatalog::ForLanguage(kMoFolder, "zh_CN");
    const auto counted = TsCountedMessages();
    ASSERT_GE(counted.size(), 6u);
    for (const auto& [english, form] : counted) {
        for (const std::int64_t count : {1, 7}) {
            EXPECT_EQ(chinese.TranslatePlural(messages::kContext, "one", english.c_str(), count),
                      WithCount(form, count))
                << english;
        }
    }
    const MoTextCatalog english;
    EXPECT_EQ(english.TranslatePlural(messages::kContext, messages::kFinished.one,
                                      messages::kFinished.many, 1),
              "Done: 1 file extracted");
    EXPECT_EQ(english.TranslatePlural(messages::kContext, messages::kFinished.one,
                                      messages::kFinished.many, 0),
              "Done: 0 files extracted");
    EXPECT_EQ(chinese.TranslatePlural(messages::kContext, messages::kFinished.one,
                                      messages::kFinished.many, 1),
              "解压完成，共解压文件 1 个");
}

// Chinese sentences take Chinese punctuation: no ASCII comma, colon,
// semicolon, question or exclamation mark, and no ASCII parenthesis but
// around a file chooser's patterns ("(*.ab *.bak)", which the choosers read).
TEST(MoTextCatalog, ChineseTextsUseChinesePunctuation) {
    auto all = TsMessages();
    for (auto& message : TsCountedMessages()) {
        all.push_back(std::move(message));
    }
    const std::regex patterns(R"( \(\*[^()]*\)$)");
    for (const auto& [english, chinese] : all) {
        const std::string text = std::regex_replace(chinese, patterns, "");
        EXPECT_EQ(text.find_first_of(",:;?!()"), std::string::npos) << chinese;
    }
}

TEST(MoTextCatalog, TheEnginesWordsKeepTheirOwnContexts) {
    const MoTextCatalog catalog = MoTextCatalog::ForLanguage(kMoFolder, "zh_CN");
    const struct {
        const char* context;
        const char* english;
        const char* expected;
    } cases[] = {
        {"entry type", "file", "文件"},
        {"entry type", "FIFO", "命名管道"},
        {"outcome", "%1 written", "已写入 %1 个"},
        // The same words under a context that does not have them stay English.
        {"outcome", "file", "file"},
        {messages::kContext, "FIFO", "FIFO"},
        {"entry type", "Extract", "Extract"},
        // Not in the catalog at all.
        {messages::kContext, "No such text", "No such text"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(catalog.Translate(c.context, c.english), c.expected)
            << c.context << " / " << c.english;
    }
}

TEST(MoTextCatalog, WithoutACatalogEverythingIsEnglish) {
    const TempFolder damaged;
    WriteFile(damaged / "qelvor_zh_CN.mo", "this is not a message catalogue");
    const struct {
        std::filesystem::path folder;
        std::string language;
    } cases[] = {
        {kMoFolder, ""},            // English asked for
        {kMoFolder, "fr_FR"},       // a language without a catalogue
        {damaged.Path(), "zh_CN"},  // a damaged catalogue
    };
    for (const auto& c : cases) {
        const MoTextCatalog catalog = MoTextCatalog::ForLanguage(c.folder, c.language);
        EXPECT_EQ(catalog.Translate(messages::kContext, "Extract"), "Extract") << c.language;
        EXPECT_EQ(catalog.Translate("entry type", "file"), "file") << c.language;
        EXPECT_TRUE(catalog.SpeaksEnglish()) << c.language;
    }
}

}  // namespace
