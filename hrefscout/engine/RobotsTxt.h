#pragma once
// A site's robots.txt as a crawler reads it: the group of rules for the crawler's product token
// (else the "*" group), its Allow and Disallow paths with "*" and a closing "$", the longest
// matching rule deciding (Allow on a tie), and the group's Crawl-delay.
#include <string>
#include <string_view>
#include <vector>

class TRobotsTxt {
public:
    TRobotsTxt() = default;  // allows everything
    // productToken: the crawler's name as its User-Agent begins ("Hrefscout").
    TRobotsTxt(std::string_view text, std::string_view productToken);

    // pathAndQuery: the URL's path with its query ("/a/b?c=d"), as it goes in the request.
    bool Allowed(std::string_view pathAndQuery) const;
    // Seconds between two requests the site asks for (0: none), at most maxSeconds.
    double CrawlDelay(double maxSeconds) const;

private:
    struct TRule {
        std::string Pattern;
        bool Allow = false;
    };
    std::vector<TRule> FRules;
    double FCrawlDelay = 0;
};
