// What a run's notice says: which rows it counts (changed, newly broken), which titles it names
// and how, and the summary and body a desktop notification shows.
#include "ChangeNotice.h"
#include "URLRows.h"
#include "UURLstat.h"

#include <gtest/gtest.h>

#include <QString>

#include <set>
#include <string>
#include <vector>

namespace {

// One row as a finished run would leave it. Result and mark are written by hand, so these tests
// need neither a server nor a run.
struct TRowCase {
    const char* title;
    const char* url;
    TCheckResult result;
    TChangeMark mark;
};

// Adds the rows in the order given, which is the order the titles are expected in. ChangedBy is
// not set here, so the marks alone must be enough for ChangeNoticeOf.
void Fill(TURLRows& rows, const std::vector<TRowCase>& cases) {
    for (const TRowCase& c : cases) {
        TURLstat* r = rows.Add();
        r->Title = c.title;
        r->URL = c.url;
        r->Result = c.result;
        r->Mark = c.mark;
    }
}

// std::string compares directly with the literals of the tables and prints readably when a check
// fails.
std::vector<std::string> Utf8(const std::vector<QString>& texts) {
    std::vector<std::string> out;
    for (const QString& t : texts) out.push_back(t.toStdString());
    return out;
}

using R = TCheckResult;
using M = TChangeMark;

}  // namespace

TEST(ChangeNotice, CountsChangedPagesAndLinksThatBrokeInTheRun) {
    const struct {
        const char* name;
        std::vector<TRowCase> rows;
        // Stands for the state before the run: the predicate below looks a row's URL up here. A
        // row whose link was already broken adds nothing to Broken, but its change mark still
        // counts.
        std::set<std::string> brokenBefore;  // URLs
        int changed, broken;
        std::vector<std::string> titles;
    } cases[] = {
        {"nothing changed",
         {{"A", "http://a/", R::OK, M::Unchanged}, {"B", "http://b/", R::Warning, M::Unchanged}},
         {}, 0, 0, {}},
        {"never checked rows are no news", {{"A", "http://a/", R::Unchecked, M::None}}, {}, 0, 0, {}},
        {"a changed page", {{"A", "http://a/", R::OK, M::Unchanged}, {"B", "http://b/", R::OK, M::Changed}}, {}, 1, 0, {"B"}},
        {"a link that broke", {{"A", "http://a/", R::Broken, M::Unchanged}}, {}, 0, 1, {"A"}},
        {"a link broken before is no news", {{"A", "http://a/", R::Broken, M::Unchanged}}, {"http://a/"}, 0, 0, {}},
        {"a changed page broken before counts as changed",
         {{"A", "http://a/", R::Broken, M::Changed}}, {"http://a/"}, 1, 0, {"A"}},
        {"a page that broke and changed counts once, as broken", {{"A", "http://a/", R::Broken, M::Changed}}, {}, 0, 1, {"A"}},
        {"titles in row order",
         {{"A", "http://a/", R::Broken, M::Unchanged}, {"B", "http://b/", R::OK, M::Unchanged},
          {"C", "http://c/", R::OK, M::Changed}},
         {}, 1, 1, {"A", "C"}},
        {"at most five titles",
         {{"1", "http://1/", R::OK, M::Changed}, {"2", "http://2/", R::OK, M::Changed}, {"3", "http://3/", R::Broken, M::None},
          {"4", "http://4/", R::OK, M::Changed}, {"5", "http://5/", R::OK, M::Changed}, {"6", "http://6/", R::OK, M::Changed},
          {"7", "http://7/", R::Broken, M::None}},
         {}, 5, 2, {"1", "2", "3", "4", "5"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TURLRows rows;
        Fill(rows, c.rows);
        // The lambda refers to the case by reference, which is fine because it is used only during
        // this call.
        const TChangeNotice notice =
            ChangeNoticeOf(rows, [&](const TURLstat& row) { return c.brokenBefore.count(row.URL) > 0; });
        EXPECT_EQ(notice.Changed, c.changed);
        EXPECT_EQ(notice.Broken, c.broken);
        // The sum holds because a row is counted once at most: changed and newly broken together
        // go to Broken. The cap on titles does not touch the counts, so seven news rows give 5 + 2
        // = 7 with five titles.
        EXPECT_EQ(notice.Count(), c.changed + c.broken);
        EXPECT_EQ(notice.Empty(), c.changed + c.broken == 0);
        EXPECT_EQ(Utf8(notice.Titles), c.titles);
    }
}

// A null predicate means that no row is known to have been broken before, so both rows count, B
// too although its mark is Unchanged.
TEST(ChangeNotice, WithoutAnEarlierStateEveryBrokenLinkBroke) {
    TURLRows rows;
    Fill(rows, {{"A", "http://a/", R::Broken, M::None}, {"B", "http://b/", R::Broken, M::Unchanged}});
    const TChangeNotice notice = ChangeNoticeOf(rows, nullptr);
    EXPECT_EQ(notice.Broken, 2);
    EXPECT_EQ(notice.Changed, 0);
}

TEST(ChangeNotice, TitlesReadAsTheListShowsThem) {
    const std::string longTitle(150, 'x');
    const struct {
        std::string title, url, shown;
        TTitleKind kind = TTitleKind::Markup;
    } cases[] = {
        {"\xe3\x83\x8b\xe3\x83\xa5\xe3\x83\xbc\xe3\x82\xb9", "http://a/", "ニュース"},  // UTF-8
        {"\x83\x6a\x83\x85\x81\x5b\x83\x58", "http://a/", "ニュース"},                  // Shift_JIS
        {"Tom &amp; Jerry &lt;3", "http://a/", "Tom & Jerry <3"},  // references decoded
        // A title that came as text (an item list's) is shown as it is.
        {"Tom &amp; Jerry &lt;3", "http://a/", "Tom &amp; Jerry &lt;3", TTitleKind::Text},
        {"two\r\n  lines\tjoined ", "http://a/", "two lines joined"},
        {"", "http://a.example/page", "http://a.example/page"},   // no title: the URL
        {"   ", "http://a.example/page", "http://a.example/page"},
        {longTitle, "http://a/", std::string(99, 'x') + "\xe2\x80\xa6"},
    };
    for (const auto& c : cases) {
        TURLRows rows;
        TURLstat* r = rows.Add();
        r->Title = c.title;
        r->TitleKind = c.kind;
        r->URL = c.url;
        r->Result = R::OK;
        r->Mark = M::Changed;
        const TChangeNotice notice = ChangeNoticeOf(rows, nullptr);
        ASSERT_EQ(notice.Titles.size(), 1u);
        EXPECT_EQ(notice.Titles[0].toStdString(), c.shown) << c.title;
    }
}

// The limit counts UTF-16 units: 98 letters leave room for one unit before the ellipsis, but the
// next character needs two. Cutting at 99 units would keep half of a surrogate pair.
TEST(ChangeNotice, ALongTitleIsNotCutInsideACharacter) {
    // 98 ASCII letters, then characters outside the basic plane (two UTF-16 units each).
    std::string title(98, 'a');
    for (int i = 0; i < 10; ++i) title += "\xf0\x9f\x98\x80";  // U+1F600
    TURLRows rows;
    TURLstat* r = rows.Add();
    r->Title = title;
    r->Result = R::OK;
    r->Mark = M::Changed;
    const QString shown = ChangeNoticeOf(rows, nullptr).Titles.at(0);
    EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
    // The unit just before the ellipsis is the last one kept from the title; a high surrogate
    // there would have lost its other half.
    EXPECT_FALSE(shown.at(shown.size() - 2).isHighSurrogate());
    EXPECT_TRUE(shown.toUtf8().isValidUtf8());
}

// A count of zero is left out of the summary, and a list name goes in front with a colon. The
// body's last line covers the news without a title: 6 changed and 2 broken make 8, five are named,
// so it says 3 more.
TEST(ChangeNotice, SummaryAndBody) {
    const struct {
        int changed, broken;
        std::vector<QString> titles;
        const char* listName;
        const char* summary;
        const char* body;
    } cases[] = {
        {0, 0, {}, "", "", ""},
        {3, 0, {"A", "B", "C"}, "", "更新 3件", "A\nB\nC"},
        {0, 1, {"A"}, "", "リンク切れ 1件", "A"},
        {2, 1, {"A", "B", "C"}, "links.html", "links.html: 更新 2件, リンク切れ 1件", "A\nB\nC"},
        {6, 2, {"1", "2", "3", "4", "5"}, "", "更新 6件, リンク切れ 2件", "1\n2\n3\n4\n5\nほか 3件"},
    };
    for (const auto& c : cases) {
        // Filled by hand, so counts and titles can differ without building rows for them.
        TChangeNotice notice;
        notice.Changed = c.changed;
        notice.Broken = c.broken;
        notice.Titles = c.titles;
        EXPECT_EQ(ChangeNoticeSummary(notice, QString::fromUtf8(c.listName)).toStdString(), c.summary);
        EXPECT_EQ(ChangeNoticeBody(notice).toStdString(), c.body);
    }
}

// Known gets one bit for each value the row already had: a size or date of 0 and an empty ETag or
// digest count as not known. Of the results listed, Broken alone sets the broken flag; Warning and
// Unchecked do not.
TEST(ChangeNotice, WhatARowWasBeforeTheRun) {
    const struct {
        int32_t size;
        double date;
        const char* etag;
        const char* digest;
        TCheckResult result;
        bool broken;
        uint8_t known;
    } cases[] = {
        {0, 0, "", "", R::Unchecked, false, 0},
        {1234, 0, "", "", R::OK, false, ChangedBy::Size},
        {0, 45000.5, "", "", R::Warning, false, ChangedBy::Date},
        {0, 0, "\"e1\"", "sha256:ab", R::Broken, true, ChangedBy::ETag | ChangedBy::Content},
        {7, 45000.5, "\"e\"", "sha256:ab", R::OK, false, ChangedBy::Size | ChangedBy::Date | ChangedBy::ETag | ChangedBy::Content},
    };
    for (const auto& c : cases) {
        TURLstat row;
        row.Size = c.size;
        row.LastModified = c.date;
        row.ETag = c.etag;
        row.ContentDigest = c.digest;
        row.Result = c.result;
        const TRowBefore before = RowBeforeRun(row);
        EXPECT_EQ(before.Broken, c.broken);
        EXPECT_EQ(before.Known, c.known);
    }
}

// A page read for the first time gets its first size and date in its first run, which sets the
// change mark: that is no news. A change counts in a value known before the run.
TEST(ChangeNotice, AChangeCountsOnlyInAValueKnownBefore) {
    // A change counts when knownBefore and changedBy share a bit. Size known with a first date
    // shares none and is no news; size known with size and date changed shares Size and counts.
    const struct {
        const char* name;
        uint8_t knownBefore;
        uint8_t changedBy;
        bool counted;
    } cases[] = {
        {"first size and date", 0, ChangedBy::Size | ChangedBy::Date, false},
        {"size changed", ChangedBy::Size, ChangedBy::Size, true},
        {"size known, first date", ChangedBy::Size, ChangedBy::Date, false},
        {"size known, size and date changed", ChangedBy::Size, ChangedBy::Size | ChangedBy::Date, true},
        {"text changed", ChangedBy::Content | ChangedBy::Size, ChangedBy::Content, true},
        {"etag changed", ChangedBy::ETag, ChangedBy::ETag, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TURLRows rows;
        TURLstat* r = rows.Add();
        r->Title = "A";
        r->Result = R::OK;
        r->Mark = M::Changed;
        r->ChangedBy = c.changedBy;
        const TChangeNotice notice = ChangeNoticeSince(rows, [&](const TURLstat&) {
            // Only Known is set; the rows here have the result OK, so none of them can count as
            // newly broken.
            TRowBefore before;
            before.Known = c.knownBefore;
            return before;
        });
        EXPECT_EQ(notice.Changed, c.counted ? 1 : 0);
        EXPECT_EQ(notice.Broken, 0);
    }
    // Nothing said about before: everything was known.
    TURLRows rows;
    // With a null function the date change counts although no earlier state is given.
    // ChangeNoticeOf, which has no knowledge of single values to ask for, must agree.
    TURLstat* r = rows.Add();
    r->Result = R::OK;
    r->Mark = M::Changed;
    r->ChangedBy = ChangedBy::Date;
    EXPECT_EQ(ChangeNoticeSince(rows, nullptr).Changed, 1);
    EXPECT_EQ(ChangeNoticeOf(rows, nullptr).Changed, 1);
}
