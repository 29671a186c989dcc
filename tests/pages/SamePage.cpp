#include "ExpectedPages.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

namespace kestrova::expected {

namespace {

namespace fs = std::filesystem;

// A name for this comparison's files: the test's name and a count, as one
// test compares many pages.
std::string ComparisonName()
{
    static std::string lastTest;
    static int count = 0;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string test = info ? std::string(info->test_suite_name()) + "." + info->name() : "page";
    count = test == lastTest ? count + 1 : 1;
    lastTest = test;
    std::string name = test + "-" + std::to_string(count);
    for (char& c : name)
        if (c == '/')
            c = '_';
    return name;
}

void WriteFile(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// The page with a line break after each tag, so a diff shows the elements
// that differ rather than one line of the whole page.
std::string OneTagPerLine(const std::string& page)
{
    std::string out;
    out.reserve(page.size() + page.size() / 16);
    for (const char c : page) {
        out += c;
        if (c == '>')
            out += '\n';
    }
    return out;
}

// `diff -u` of two files, or a note that it could not run.
std::string UnifiedDiff(const fs::path& from, const fs::path& to)
{
    const std::string command = "diff -u '" + from.string() + "' '" + to.string() + "' 2>&1";
    struct TCloser {
        void operator()(FILE* f) const { pclose(f); }
    };
    const std::unique_ptr<FILE, TCloser> pipe(popen(command.c_str(), "r"));
    if (!pipe)
        return "(diff could not run)\n";
    std::string out;
    char buffer[4096];
    while (const std::size_t n = fread(buffer, 1, sizeof buffer, pipe.get()))
        out.append(buffer, n);
    return out;
}

// Tabs count in pages; the report shows them as arrows.
std::string VisibleTabs(const std::string& text)
{
    std::string out;
    for (const char c : text)
        out += c == '\t' ? std::string("→") : std::string(1, c);
    return out;
}

} // namespace

::testing::AssertionResult SamePage(const std::string& expected, const std::string& actual)
{
    if (expected == actual)
        return ::testing::AssertionSuccess();
    std::size_t at = 0;
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at])
        ++at;

    const fs::path folder = fs::path(KESTROVA_PAGE_ARTEFACT_DIR);
    std::error_code ec;
    fs::create_directories(folder, ec);
    const std::string name = ComparisonName();
    WriteFile(folder / (name + ".expected.html"), expected);
    WriteFile(folder / (name + ".actual.html"), actual);
    const fs::path expectedLines = folder / (name + ".expected.lines");
    const fs::path actualLines = folder / (name + ".actual.lines");
    WriteFile(expectedLines, OneTagPerLine(expected));
    WriteFile(actualLines, OneTagPerLine(actual));

    const std::size_t from = at > 20 ? at - 20 : 0;
    return ::testing::AssertionFailure()
           << "pages differ at byte " << at << " (expected " << expected.size() << " bytes, got " << actual.size()
           << ")\n  expected: …" << Excerpt(expected, from, from + 80) << "…\n  actual:   …"
           << Excerpt(actual, from, from + 80) << "…\n  actual page: " << (folder / (name + ".actual.html")).string()
           << "\n" << VisibleTabs(UnifiedDiff(expectedLines, actualLines));
}

} // namespace kestrova::expected
