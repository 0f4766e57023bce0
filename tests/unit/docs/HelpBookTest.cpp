// The help book in docs/help is only useful when every page, link, picture, contents entry
// and index entry leads somewhere inside it, and everything it uses is packed into the .htb.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// Reads the whole file as bytes; a file that cannot be opened gives an empty string, so a missing
// project or packing file shows up as absent pages, options and packed names rather than as an
// exception.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Collects capture group 1 of every match, in document order; each pattern used here has exactly
// one group, the quoted attribute value.
std::vector<std::string> allMatches(const std::string& text, const std::regex& pattern) {
    std::vector<std::string> found;
    for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it)
        found.push_back((*it)[1].str());
    return found;
}

// Ends every problem with a newline, so no problems give "" and a failing EXPECT_EQ prints each
// problem on its own line.
std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

/// A help book directory: its project file, its packing list (files.cmake) and checks of
/// everything they and the pages refer to. Each check returns one line per problem.
class HelpBook {
public:
    // Reads kelmot.hhp line by line: a "[...]" header switches sections, lines under [FILES]
    // become pages, and outside it only the three option values are kept. It then reads the names
    // packed in files.cmake.
    explicit HelpBook(const fs::path& directory) : directory(directory) {
        std::istringstream project(readFile(directory / "kelmot.hhp"));
        std::string line;
        bool inFiles = false;
        while (std::getline(project, line)) {
            // Drops a trailing CR so a project file saved with CRLF still matches "[FILES]" and
            // its page names carry no stray '\r'.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.empty()) continue;
            if (line.front() == '[') {
                // Any later header other than [FILES] ends the page list.
                inFiles = line == "[FILES]";
            } else if (inFiles) {
                pages.push_back(line);
            } else if (const auto equals = line.find('='); equals != std::string::npos) {
                const std::string key = line.substr(0, equals);
                // Keeps the text after the first '=': "Default topic=a.html" gives "a.html". A key
                // given twice is kept twice, which the size check in projectProblems then reports.
                if (key == "Contents file" || key == "Index file" || key == "Default topic")
                    options.push_back(line.substr(equals + 1));
            }
        }
        const std::string packing = readFile(directory / "files.cmake");
        // Needs this exact text with the newline straight after it. Otherwise nothing is packed
        // and every packing check fails. When start is npos, find(')', npos) is also npos, so the
        // guard below covers both.
        const auto start = packing.find("set(KELMOT_HELP_FILES\n");
        const auto stop = packing.find(')', start);
        if (start != std::string::npos && stop != std::string::npos) {
            // Takes everything up to the first ')' and splits it on whitespace, so any indentation
            // or line layout of the names works.
            std::istringstream names(packing.substr(start, stop - start));
            std::string name;
            // Throws away the first token so only file names reach the set.
            names >> name; // "set(KELMOT_HELP_FILES"
            while (names >> name)
                packed.insert(name);
        }
    }

    const std::vector<std::string>& listedPages() const { return pages; }

    /// The project file names existing pages, contents and index, and every page of the
    /// directory is listed (an unlisted page is missing from the book's search).
    std::vector<std::string> projectProblems() const {
        std::vector<std::string> problems;
        // Exactly three, one for each of the keys read in the constructor.
        if (options.size() != 3)
            problems.push_back("kelmot.hhp lacks its contents file, index file or default topic");
        for (const std::string& name : options)
            if (!fs::is_regular_file(directory / name))
                problems.push_back("kelmot.hhp names the missing file " + name);
        for (const std::string& page : pages)
            if (!fs::is_regular_file(directory / page))
                problems.push_back("kelmot.hhp lists the missing page " + page);
        // Looks at the top level of the book directory only. The extension test is case-sensitive,
        // so a ".HTML" page is not checked.
        for (const auto& entry : fs::directory_iterator(directory)) {
            const std::string name = entry.path().filename().string();
            if (entry.path().extension() == ".html" &&
                std::find(pages.begin(), pages.end(), name) == pages.end())
                problems.push_back(name + " is not listed in kelmot.hhp");
        }
        return problems;
    }

    /// Every link and picture of every listed page stays inside the book and exists, with
    /// its anchor when it names one; pictures are packed.
    std::vector<std::string> linkProblems() const {
        // Only double-quoted href and src values inside <a ...> and <img ...> tags are seen.
        // Single-quoted or unquoted ones are not checked.
        static const std::regex href(R"re(<a\s[^>]*href\s*=\s*"([^"]*)")re", std::regex::icase);
        static const std::regex src(R"re(<img\s[^>]*src\s*=\s*"([^"]*)")re", std::regex::icase);
        std::vector<std::string> problems;
        for (const std::string& page : pages) {
            const std::string text = readFile(directory / page);
            // A same-page link "#top" on a.html becomes "a.html#top" before checking, so its
            // anchor is looked up in a.html.
            for (const std::string& target : allMatches(text, href))
                checkTarget(page, !target.empty() && target[0] == '#' ? page + target : target,
                            problems);
            for (const std::string& picture : allMatches(text, src)) {
                checkTarget(page, picture, problems);
                // Compared as written in the page, so a picture path must appear in files.cmake
                // with exactly the same spelling.
                if (!packed.count(picture))
                    problems.push_back(page + ": the picture " + picture +
                                       " is not in files.cmake");
            }
        }
        return problems;
    }

    /// Every entry of the contents and the index opens an existing page (and anchor).
    std::vector<std::string> entryProblems() const {
        static const std::regex local(R"re(name="Local"\s+value="([^"]*)")re", std::regex::icase);
        std::vector<std::string> problems;
        for (const std::string& file : {std::string("contents.hhc"), std::string("index.hhk")}) {
            const std::vector<std::string> targets = allMatches(readFile(directory / file), local);
            // A missing or unreadable contents or index file reads as empty and is reported here.
            if (targets.empty()) problems.push_back(file + " has no entries");
            for (const std::string& target : targets)
                checkTarget(file, target, problems);
        }
        return problems;
    }

    /// The project file, contents, index and every listed page are packed into the .htb.
    std::vector<std::string> packingProblems() const {
        std::vector<std::string> problems;
        // The contents and index files come in through options, and the project file itself is
        // added by name.
        std::vector<std::string> needed = pages;
        needed.insert(needed.end(), options.begin(), options.end());
        needed.push_back("kelmot.hhp");
        for (const std::string& name : needed)
            if (!packed.count(name)) problems.push_back(name + " is not in files.cmake");
        // Checks the other direction: every packed name must exist. The set is sorted, so these
        // problems come out in alphabetical order.
        for (const std::string& name : packed)
            if (!fs::is_regular_file(directory / name))
                problems.push_back("files.cmake lists the missing file " + name);
        return problems;
    }

private:
    // Splits at the first '#': "a.html#top" gives file "a.html" and anchor "top". A target without
    // '#' has no anchor to check.
    void checkTarget(const std::string& from, const std::string& target,
                     std::vector<std::string>& problems) const {
        // A link within its own page ("#anchor") reaches here with the page's name put first.
        const auto hash = target.find('#');
        const std::string file = target.substr(0, hash);
        const std::string anchor = hash == std::string::npos ? "" : target.substr(hash + 1);
        if (file.empty() || file.find(':') != std::string::npos || file.front() == '/' ||
            file.find("..") != std::string::npos) {
            problems.push_back(from + ": " + target + " leads outside the book");
            return;
        }
        // Resolved against the book directory, not against the directory of the page that links.
        if (!fs::is_regular_file(directory / file)) {
            problems.push_back(from + ": " + target + " names a missing file");
            return;
        }
        // The anchor is only checked once the file exists. "a.html#nowhere" passes the file test
        // and fails here.
        if (!anchor.empty() && !hasAnchor(file, anchor))
            problems.push_back(from + ": " + target + " names a missing anchor");
    }

    // Reads the page again on every call and accepts only <a name="..."> anchors; id attributes do
    // not count.
    bool hasAnchor(const std::string& page, const std::string& anchor) const {
        static const std::regex name(R"re(<a\s[^>]*name\s*=\s*"([^"]*)")re", std::regex::icase);
        const std::vector<std::string> names = allMatches(readFile(directory / page), name);
        return std::find(names.begin(), names.end(), anchor) != names.end();
    }

    fs::path directory;
    std::vector<std::string> pages;
    std::vector<std::string> options;
    std::set<std::string> packed;
};

TEST(HelpBookTest, TheProjectFileListsEveryPageAndOnlyExistingOnes) {
    const HelpBook book(KELMOT_HELP_DIR);
    // Without this, an unreadable project file would list no pages and every other check would
    // pass vacuously.
    EXPECT_FALSE(book.listedPages().empty());
    EXPECT_EQ("", joined(book.projectProblems()));
}

TEST(HelpBookTest, EveryLinkAndPictureResolvesInsideTheBook) {
    EXPECT_EQ("", joined(HelpBook(KELMOT_HELP_DIR).linkProblems()));
}

TEST(HelpBookTest, EveryContentsAndIndexEntryOpensAnExistingPageAndAnchor) {
    EXPECT_EQ("", joined(HelpBook(KELMOT_HELP_DIR).entryProblems()));
}

TEST(HelpBookTest, EverythingTheBookUsesIsPacked) {
    EXPECT_EQ("", joined(HelpBook(KELMOT_HELP_DIR).packingProblems()));
}

// The checks themselves: a small book with one fault of each kind reports each of them.
TEST(HelpBookTest, AFaultyBookIsReported) {
    TempDir dir;
    dir.write("kelmot.hhp", "[OPTIONS]\nContents file=contents.hhc\nIndex file=index.hhk\n"
                            "Default topic=a.html\n\n[FILES]\na.html\ngone.html\n");
    dir.write("files.cmake",
              "set(KELMOT_HELP_FILES\n    kelmot.hhp\n    contents.hhc\n    index.hhk\n"
              "    a.html\n    gone.html\n)\n");
    dir.write("a.html", "<html><body><a name=\"top\">A</a> <a href=\"a.html#top\">here</a>\n"
                        "<a href=\"#top\">up</a> <a href=\"#gone\">down</a>\n"
                        "<a href=\"a.html#nowhere\">x</a> <a href=\"http://example.com/\">y</a>\n"
                        "<img src=\"pic.png\"></body></html>\n");
    // The picture exists, so its only fault is the one in files.cmake.
    dir.write("pic.png", "");
    dir.write("stray.html", "<html></html>\n");
    dir.write("contents.hhc", "<param name=\"Name\" value=\"A\"><param name=\"Local\" "
                              "value=\"a.html#top\">\n<param name=\"Local\" value=\"b.html\">\n");
    dir.write("index.hhk", "<param name=\"Local\" value=\"a.html\">\n");
    const HelpBook book(dir.path());

    // gone.html is listed but absent, and stray.html is present but unlisted. a.html and the three
    // option files all exist.
    EXPECT_EQ("kelmot.hhp lists the missing page gone.html\n"
              "stray.html is not listed in kelmot.hhp\n",
              joined(book.projectProblems()));
    // "#gone" is reported with the page name put in front. "a.html#top" and "#top" both pass, and
    // pic.png exists but is not packed.
    EXPECT_EQ("a.html: a.html#gone names a missing anchor\n"
              "a.html: a.html#nowhere names a missing anchor\n"
              "a.html: http://example.com/ leads outside the book\n"
              "a.html: the picture pic.png is not in files.cmake\n",
              joined(book.linkProblems()));
    // Each file is checked on its own: a.html#top and index.hhk's a.html pass, and only b.html is
    // missing.
    EXPECT_EQ("contents.hhc: b.html names a missing file\n", joined(book.entryProblems()));
    // Everything needed is packed, including gone.html, which files.cmake lists even though it is
    // absent on disk. pic.png is not among the needed names, so only linkProblems reports it.
    EXPECT_EQ("files.cmake lists the missing file gone.html\n", joined(book.packingProblems()));
}

} // namespace
