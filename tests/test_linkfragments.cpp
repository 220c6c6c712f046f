// A link's fragment found in its page as a browser finds it, and a Markdown file's places.
#include "BrowserHTML.h"
#include "LinkFragments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(LinkFragments, APagesPlacesAreItsIdsAndItsAnchorsNames) {
    const std::string page =
        "<!DOCTYPE html><title>t</title><h2 id=usage>Usage</h2><a name=\"old-name\">x</a>"
        "<p id='caf\xC3\xA9'>caf\xC3\xA9</p><span name=notananchor></span><div id=\"a b\"></div>"
        "<template><p id=inert></p></template><!-- <p id=commented> -->"
        "<table><tr><td id=cell>1</td></tr></table><svg><g id=drawn></g></svg>";
    const std::vector<std::string> anchors = PageAnchors(page);
    const struct {
        const char* fragment;
        bool found;
    } cases[] = {
        {"", true},               // "#" alone: the top
        {"top", true},            // always there
        {"TOP", true},            // in any letter case
        {"usage", true},
        {"Usage", false},         // ids are matched exactly
        {"old-name", true},       // an <a name>
        {"notananchor", false},   // a name on anything else is none
        {"caf%C3%A9", true},      // percent-decoded
        {"caf\xC3\xA9", true},    // or as written
        {"a%20b", true},
        {"commented", false},
        {"cell", true},           // the parse puts it where a browser does
        {"drawn", true},          // an id in foreign content is an id too
        {"missing", false},
    };
    for (const auto& c : cases) EXPECT_EQ(FragmentFound(c.fragment, anchors), c.found) << c.fragment;
}

TEST(LinkFragments, APageInAnotherCharsetIsDecodedFirst) {
    // "id=日本" in Shift_JIS, told by its meta.
    const std::string page = "<meta charset=shift_jis><p id=\"\x93\xfa\x96\x7b\">x</p>";
    EXPECT_TRUE(FragmentFound("%E6%97%A5%E6%9C%AC", PageAnchors(page)));
}

TEST(LinkFragments, AMarkdownFilesPlacesAreItsHeadings) {
    const std::string doc = "# Getting Started\n\nText.\n\n## Options & Flags\n\n## Getting Started\n";
    const std::vector<std::string> anchors = AnchorsOfFile("/d/README.md", doc);
    EXPECT_TRUE(FragmentFound("getting-started", anchors));
    EXPECT_TRUE(FragmentFound("options--flags", anchors));
    EXPECT_TRUE(FragmentFound("getting-started-1", anchors));
    EXPECT_FALSE(FragmentFound("Getting-Started", anchors));
    // The same text as a page has no such places.
    EXPECT_FALSE(FragmentFound("getting-started", AnchorsOfFile("/d/readme.html", doc)));
    // Every name that makes a source a Markdown document makes its places headings.
    for (const char* name : {"/d/guide.mkd", "/d/page.MDX", "/d/x.markdown"})
        EXPECT_TRUE(FragmentFound("getting-started", AnchorsOfFile(name, doc))) << name;
}

TEST(LinkFragments, WhichLocalFilesHaveTheirFragmentsChecked) {
    for (const char* path : {"/s/a.html", "/s/A.HTM", "/s/b.xhtml", "/s/dir/", "/s/README.md", "/s/x.Markdown", "/s/y.mkd", "/s/z.mdx"})
        EXPECT_TRUE(HasCheckedFragments(path)) << path;
    for (const char* path : {"/s/doc.pdf", "/s/image.png", "/s/noext", "/s.html/readme.txt"})
        EXPECT_FALSE(HasCheckedFragments(path)) << path;
}

}  // namespace
