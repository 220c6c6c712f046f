// The result file proposed for a source: its name and the save dialog's type.
#include "ResultFileName.h"

#include <gtest/gtest.h>

#include <string>

TEST(ProposeResultFile, NamesAndTypes) {
    const struct {
        std::string source;
        std::string result;
        int filterIndex;
    } cases[] = {
        {"/d/page.html", "/d/page__.html", 3},
        {"/d/page.htm", "/d/page__.htm", 3},
        {"/d/noextension", "/d/noextension__", 3},
        {"page.html", "page__.html", 3},
        {"/d/my.folder/page.html", "/d/my.folder/page__.html", 3},
        {"/d/.config/first.last/links.html", "/d/.config/first.last/links__.html", 3},
        {"/d/home/.hidden.html", "/d/home/__.hidden.html", 3},
        {"/d/.cache/.list.WLS", "/d/.cache/__.list.WLS", 2},
        {"/d/list.WLS", "/d/list__.WLS", 2},
        {"/d/list.wls", "/d/list__.wls", 2},
        {"/d/a.b.WLS", "/d/a__.b.WLS", 2},
        {"/d/list.WLS.html", "/d/list__.WLS.html", 3},
        {"/d/dir.WLS/page", "/d/dir.WLS/page__", 3},
        // A result file of this program keeps its name: the next run compares with it.
        {"/d/links__.html", "/d/links__.html", 3},
        {"links__.html", "links__.html", 3},
        {"/d/list__.WLS", "/d/list__.WLS", 2},
        {"/d/a__.b.WLS", "/d/a__.b.WLS", 2},
        {"/d/noextension__", "/d/noextension__", 3},
        {"/d/home/__.hidden.html", "/d/home/__.hidden.html", 3},
        {"/d/links____.html", "/d/links____.html", 3},
        // Only the file name's own mark counts, and only a whole one.
        {"/d/a__/page.html", "/d/a__/page__.html", 3},
        {"/d/links_.html", "/d/links___.html", 3},
        {"/d/links.__.html", "/d/links__.__.html", 3},
        {"/d/_", "/d/___", 3},
        // A Markdown document's results are a report, under a name the report is read back by.
        {"/d/README.md", "/d/README__.html", 3},
        {"/d/guide.MARKDOWN", "/d/guide__.html", 3},
        {"/d/a.b.mkd", "/d/a__.b.html", 3},
        {"/d/page.mdx", "/d/page__.html", 3},
        {"/d/README__.md", "/d/README__.html", 3},
        {"/d/notes.md.txt", "/d/notes__.md.txt", 3},
    };
    for (const auto& c : cases) {
        const TResultFileProposal proposal = ProposeResultFile(c.source);
        EXPECT_EQ(proposal.FileName, c.result) << c.source;
        EXPECT_EQ(proposal.FilterIndex, c.filterIndex) << c.source;
    }
}

TEST(ProposeResultFile, ReopeningTheProposalProposesItAgain) {
    for (const std::string source : {"/d/links.html", "/d/list.WLS", "/d/noextension", "/d/.hidden.html"}) {
        const std::string first = ProposeResultFile(source).FileName;
        EXPECT_EQ(ProposeResultFile(first).FileName, first) << source;
    }
}
