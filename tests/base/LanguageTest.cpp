#include "base/Language.h"

#include "base/AsciiText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>

namespace kestrova {
namespace {

constexpr TLanguage Zh = TLanguage::Chinese;
constexpr TLanguage En = TLanguage::English;

// Environment, setting and flag give the language; a bad setting or flag
// is one line on the error stream and otherwise ignored.
TEST(Language, EnvironmentSettingAndFlagGiveTheLanguage)
{
    const struct {
        std::map<std::string, std::string> env;
        std::string setting;
        std::string flag;
        TLanguage expected;
        bool complains;
    } cases[] = {
        {{}, "", "", Zh, false},
        {{{"LANG", "C"}}, "", "", Zh, false},
        {{{"LANG", "POSIX"}}, "", "", Zh, false},
        {{{"LC_ALL", "C.UTF-8"}}, "", "", Zh, false},
        {{{"LANG", "zh_CN.UTF-8"}}, "", "", Zh, false},
        {{{"LANG", "zh_TW"}}, "", "", Zh, false},
        {{{"LANG", "en_US.UTF-8"}}, "", "", En, false},
        {{{"LANG", "de_DE.UTF-8"}}, "", "", En, false},   // no catalog yet: English
        {{{"LANG", "xx_YY"}}, "", "", En, false},         // not installed anywhere
        {{{"LANG", ""}, {"LC_MESSAGES", "fr_FR"}}, "", "", En, false},
        // LC_ALL before LC_MESSAGES before LANG.
        {{{"LC_ALL", "zh_CN"}, {"LC_MESSAGES", "en_US"}, {"LANG", "en_US"}}, "", "", Zh, false},
        {{{"LC_MESSAGES", "en_US"}, {"LANG", "zh_CN"}}, "", "", En, false},
        // LANGUAGE first, its first entry with a catalog of ours.
        {{{"LANGUAGE", "en_GB:zh"}, {"LANG", "zh_CN.UTF-8"}}, "", "", En, false},
        {{{"LANGUAGE", "fr:de:zh_CN"}, {"LANG", "en_US"}}, "", "", Zh, false},
        {{{"LANGUAGE", "fr"}, {"LANG", "zh_CN"}}, "", "", En, false},
        {{{"LANGUAGE", "zh_CN"}}, "", "", Zh, false},
        // ...but, as in gettext, not while the locale is C.
        {{{"LANGUAGE", "en_US"}, {"LC_ALL", "C.UTF-8"}}, "", "", Zh, false},
        // The setting wins over the system, the flag over both.
        {{{"LANG", "zh_CN"}}, "en", "", En, false},
        {{{"LANG", "en_US"}}, "zh", "", Zh, false},
        {{{"LANG", "en_US"}}, "EN", "", En, false},
        {{{"LANG", "en_US"}}, "zh", "en", En, false},
        {{}, "en", "zh", Zh, false},
        // Bad values are ignored with one line.
        {{{"LANG", "en_US"}}, "klingon", "", En, true},
        {{{"LANG", "zh_CN"}}, "english", "", Zh, true},
        {{{"LANG", "zh_CN"}}, "", "fr", Zh, true},
        {{{"LANG", "zh_CN"}}, "en", "fr", En, true},
    };
    for (const auto& c : cases) {
        const TEnvironment env = [&c](const char* name) -> const char* {
            const auto found = c.env.find(name);
            return found == c.env.end() ? nullptr : found->second.c_str();
        };
        std::ostringstream errors;
        const TLanguage language = ChooseLanguage(c.flag, c.setting, env, errors, "tool");
        std::string what = "setting '" + c.setting + "' flag '" + c.flag + "' env";
        for (const auto& [k, v] : c.env)
            what += " " + k + "=" + v;
        EXPECT_EQ(language, c.expected) << what;
        const std::string text = errors.str();
        if (c.complains) {
            EXPECT_EQ(text.rfind("tool: unknown language '", 0), 0U) << what << ": " << text;
            EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
        } else {
            EXPECT_EQ(text, "") << what;
        }
    }
}

// The importer names things in a language only when someone chose one.
TEST(Language, ChosenOnlyWhenSomeoneChose)
{
    const std::map<std::string, std::string> c{{"LC_ALL", "C.UTF-8"}, {"LANGUAGE", "en"}};
    const std::map<std::string, std::string> de{{"LANG", "de_DE.UTF-8"}};
    const auto env = [](const std::map<std::string, std::string>& vars) -> TEnvironment {
        return [vars](const char* name) -> const char* {
            const auto found = vars.find(name);
            return found == vars.end() ? nullptr : found->second.c_str();
        };
    };
    std::ostringstream errors;
    EXPECT_EQ(ChosenLanguage("", "", env({}), errors, "tool"), std::nullopt);
    EXPECT_EQ(ChosenLanguage("", "", env(c), errors, "tool"), std::nullopt);
    EXPECT_EQ(ChosenLanguage("xx", "", env(c), errors, "tool"), std::nullopt);
    EXPECT_EQ(ChosenLanguage("zh", "", env(de), errors, "tool"), Zh);
    EXPECT_EQ(ChosenLanguage("", "zh", env(c), errors, "tool"), Zh);
    EXPECT_EQ(ChosenLanguage("", "", env(de), errors, "tool"), En);
}

TEST(Language, CodesRoundTrip)
{
    EXPECT_EQ(ParseLanguage(LanguageCode(Zh)), Zh);
    EXPECT_EQ(ParseLanguage(LanguageCode(En)), En);
    for (const char* bad : {"", "e", "eng", "zh_CN", "fr"})
        EXPECT_FALSE(ParseLanguage(bad)) << bad;
}

// A junk setting reaches the terminal as text: its escape sequences do
// nothing there.
TEST(Language, AJunkSettingIsEchoedWithItsControlCharactersEscaped)
{
    std::ostringstream errors;
    const auto none = [](const char*) -> const char* { return nullptr; };
    EXPECT_EQ(ChosenLanguage("", "\x1b]0;owned\x07\x1b[2J\xc2\x9b" "31m\\x1b", none, errors, "tool"), std::nullopt);
    EXPECT_EQ(errors.str(),
        "tool: unknown language '\\x1b]0;owned\\x07\\x1b[2J\\u009b31m\\\\x1b' in Language= (zh or en), ignored\n");
    EXPECT_EQ(TerminalSafe("站\t\x7f ok"), "站\\x09\\x7f ok");
}

} // namespace
} // namespace kestrova
