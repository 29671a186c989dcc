/*
 * Chooses between Chinese and English from a flag, a setting and the environment. ChosenLanguage
 * tries them in that order and ends at SystemChoice; ChooseLanguage and SystemLanguage turn a
 * missing choice into Chinese. The environment comes in as a function, so a caller can supply its
 * own variables.
 */
#include "base/Language.h"

#include "base/AsciiText.h"

#include <algorithm>
#include <cstdlib>
#include <ostream>

namespace kestrova {

namespace {

// Only text is folded to lower case, so prefix must already be lower case: "ZH_cn" matches "zh",
// but a prefix "ZH" would match no text.
bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

// C and POSIX, also with a codeset or modifier ("C.UTF-8").
bool IsPlainLocale(std::string_view locale)
{
    const std::string_view name = locale.substr(0, locale.find_first_of(".@"));
    return name == "C" || name == "POSIX";
}

std::string_view Variable(const TEnvironment& environment, const char* name)
{
    const char* value = environment(name);
    // Unset and empty variables look the same from here on. The view points at the environment's
    // own characters, so it must not outlive them.
    return value ? std::string_view(value) : std::string_view();
}

// The language of a catalog we have for one entry of LANGUAGE, if any.
std::optional<TLanguage> CatalogLanguage(std::string_view entry)
{
    // Only the first two letters count, so "zh_TW" and "en_GB" match without their region being
    // read.
    if (StartsWithNoCase(entry, "zh"))
        return TLanguage::Chinese;
    if (StartsWithNoCase(entry, "en"))
        return TLanguage::English;
    return std::nullopt;
}

} // namespace

std::string_view LanguageCode(TLanguage language)
{
    return language == TLanguage::English ? "en" : "zh";
}

std::optional<TLanguage> ParseLanguage(std::string_view code)
{
    // The length check turns the prefix match into an exact one: "ZH" passes, "zh_CN" does not.
    if (code.size() != 2)
        return std::nullopt;
    return CatalogLanguage(code);
}

TEnvironment ProcessEnvironment()
{
    return [](const char* name) -> const char* { return std::getenv(name); };
}

TLanguage LocaleLanguage(std::string_view locale)
{
    if (locale.empty() || IsPlainLocale(locale) || StartsWithNoCase(locale, "zh"))
        return TLanguage::Chinese;
    return TLanguage::English;
}

namespace {

// The system's language, nothing for a C or POSIX locale or none.
std::optional<TLanguage> SystemChoice(const TEnvironment& environment)
{
    std::string_view locale;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        locale = Variable(environment, name);
        if (!locale.empty())
            break;
    }
    const std::string_view list = Variable(environment, "LANGUAGE");
    // An empty locale is not a plain one, so LANGUAGE counts even when no locale variable is set.
    if (!list.empty() && !IsPlainLocale(locale)) {
        std::size_t start = 0;
        // For "fr:zh" the first pass tests "fr" and moves start to 3; the second clips the missing
        // colon to the size, 5, and finds "zh". An empty entry matches nothing and is passed over.
        while (start <= list.size()) {
            const std::size_t end = std::min(list.find(':', start), list.size());
            if (const auto language = CatalogLanguage(list.substr(start, end - start)))
                return language;
            start = end + 1;
        }
        // A list naming only languages we have no catalog for.
        if (list.find_first_not_of(':') != std::string_view::npos)
            return TLanguage::English;
    }
    // This must come before LocaleLanguage, which answers Chinese for these locales and would hide
    // that no one chose.
    if (locale.empty() || IsPlainLocale(locale))
        return std::nullopt;
    return LocaleLanguage(locale);
}

} // namespace

TLanguage SystemLanguage(const TEnvironment& environment)
{
    return SystemChoice(environment).value_or(TLanguage::Chinese);
}

TLanguage ChooseLanguage(std::string_view flag, std::string_view setting, const TEnvironment& environment,
                         std::ostream& errors, std::string_view program)
{
    return ChosenLanguage(flag, setting, environment, errors, program).value_or(TLanguage::Chinese);
}

std::optional<TLanguage> ChosenLanguage(std::string_view flag, std::string_view setting,
                                        const TEnvironment& environment, std::ostream& errors,
                                        std::string_view program)
{
    // An unknown value is reported and then treated as not given, so the next source decides: flag
    // "fr" with setting "en" prints one line and gives English. A valid flag returns before the
    // setting is looked at, so a bad setting then goes unreported.
    const auto take = [&](std::string_view value, std::string_view what) -> std::optional<TLanguage> {
        if (value.empty())
            return std::nullopt;
        const auto language = ParseLanguage(value);
        if (!language)
            errors << program << ": unknown language '" << TerminalSafe(value) << "' in " << what
                   << " (zh or en), ignored\n";
        return language;
    };
    if (const auto language = take(flag, "--lang"))
        return language;
    if (const auto language = take(setting, "Language="))
        return language;
    return SystemChoice(environment);
}

} // namespace kestrova
