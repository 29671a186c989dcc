#include "transit/TRemarkCleaner.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <stdexcept>
#include <vector>

namespace kestrova {

// One compiled regular expression with the replacement text for its matches.
class TRemarkCleaner::TPattern {
public:
    TPattern(const char* pattern, std::string replacement)
        : FReplacement(std::move(replacement))
    {
        std::unique_ptr<pcre2_compile_context, decltype(&pcre2_compile_context_free)> context(
            pcre2_compile_context_create(nullptr), &pcre2_compile_context_free);
        pcre2_set_newline(context.get(), PCRE2_NEWLINE_ANY);
        int error = 0;
        PCRE2_SIZE offset = 0;
        // MATCH_INVALID_UTF: remarks come from outside; a broken byte sequence
        // must neither fail the page nor be read past.
        FCode.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED,
                                  PCRE2_UTF | PCRE2_MATCH_INVALID_UTF, &error, &offset, context.get()));
        if (!FCode)
            throw std::logic_error("bad remark pattern");
    }

    [[nodiscard]] std::string ReplaceAll(std::string_view subject) const
    {
        std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> match(
            pcre2_match_data_create_from_pattern(FCode.get(), nullptr), &pcre2_match_data_free);
        std::string result;
        std::size_t start = 0;
        while (start <= subject.size()) {
            const int rc = pcre2_match(FCode.get(), reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(),
                                       start, 0, match.get(), nullptr);
            if (rc < 0)
                break; // no further match (or nothing matchable left)
            const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(match.get());
            result.append(subject.substr(start, ovector[0] - start));
            result.append(FReplacement);
            // Both patterns are non-empty, so a match always moves forward.
            start = ovector[1];
        }
        if (start < subject.size())
            result.append(subject.substr(start));
        return result;
    }

private:
    struct CodeFree {
        void operator()(pcre2_code* code) const { pcre2_code_free(code); }
    };
    std::unique_ptr<pcre2_code, CodeFree> FCode;
    std::string FReplacement;
};

TRemarkCleaner::TRemarkCleaner()
    : FEscapedLess(std::make_unique<TPattern>("&lt;", "<"))
    , FAdvert(std::make_unique<TPattern>(
          R"(\,查\*公\*交\*上\*8\*6\*8\*4\*公\*交\*网)",
          ""))
{
}

TRemarkCleaner::~TRemarkCleaner() = default;

const TRemarkCleaner& TRemarkCleaner::Instance()
{
    // Never destroyed: workers still running while the program exits may
    // use it after static destructors have started.
    static const TRemarkCleaner* const instance = new TRemarkCleaner();
    return *instance;
}

std::string TRemarkCleaner::Clean(std::string_view remark) const
{
    // Both patterns are plain runs of text, and replacing the first cannot
    // make the second: a remark with neither run is returned as it is,
    // without running the matcher (most remarks, on every line page).
    if (remark.find("&lt;") == std::string_view::npos && remark.find(",查") == std::string_view::npos)
        return std::string(remark);
    return FAdvert->ReplaceAll(FEscapedLess->ReplaceAll(remark));
}

} // namespace kestrova
