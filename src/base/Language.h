#pragma once

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace kestrova {

// The languages the program speaks. Chinese is the program's own language;
// every other locale gets English until a catalog for its language exists.
enum class TLanguage { Chinese, English };

// The code of a language as settings and flags write it: "zh" or "en".
[[nodiscard]] std::string_view LanguageCode(TLanguage language);
// The language of a code, "zh" or "en" in any letter case; nothing for any
// other text.
[[nodiscard]] std::optional<TLanguage> ParseLanguage(std::string_view code);

// Reads one environment variable; nullptr when it is unset.
using TEnvironment = std::function<const char*(const char*)>;
// The process's own environment.
[[nodiscard]] TEnvironment ProcessEnvironment();

// The language of a locale name such as "zh_CN.UTF-8", "en_GB" or "C":
// Chinese for zh*, C and POSIX (with or without a codeset), English for the
// rest.
[[nodiscard]] TLanguage LocaleLanguage(std::string_view locale);

// The language the system asks for, chosen as gettext programs choose it,
// whether or not the locale is installed: the locale is the first of
// LC_ALL, LC_MESSAGES and LANG that is set and not empty. Unless that
// locale is C or POSIX, LANGUAGE (a list such as "fr:en_GB:zh") comes
// first: its first entry with a catalog of ours wins, and a list with none
// gives English. Nothing set at all is Chinese.
[[nodiscard]] TLanguage SystemLanguage(const TEnvironment& environment);

// The language of a program: the command-line flag (--lang) when given,
// else the setting ([General] Language), else the system's. An empty text
// means "not given". A value that is neither "zh" nor "en" is ignored, with
// one line on errors that names the program and the value; nothing stops.
[[nodiscard]] TLanguage ChooseLanguage(std::string_view flag, std::string_view setting,
                                       const TEnvironment& environment, std::ostream& errors,
                                       std::string_view program);
// As ChooseLanguage, but nothing when no one chose: no flag, no setting,
// and a system locale of C or POSIX or none (which ChooseLanguage reads as
// the program's own Chinese).
[[nodiscard]] std::optional<TLanguage> ChosenLanguage(std::string_view flag, std::string_view setting,
                                                      const TEnvironment& environment, std::ostream& errors,
                                                      std::string_view program);

} // namespace kestrova
