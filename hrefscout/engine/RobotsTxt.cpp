#include "RobotsTxt.h"

#include "AsciiText.h"

#include <algorithm>
#include <cstdlib>

namespace {

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

// Whether pattern matches the start of path: "*" any run of bytes, "$" at its end the end of
// the path. Backtracking is bounded by the "*" positions tried, linear in path per star.
bool Matches(std::string_view pattern, std::string_view path) {
    const bool anchored = !pattern.empty() && pattern.back() == '$';
    if (anchored) pattern.remove_suffix(1);
    size_t p = 0, s = 0, starP = std::string_view::npos, starS = 0;
    while (true) {
        if (p == pattern.size()) {
            if (!anchored || s == path.size()) return true;
        } else if (pattern[p] == '*') {
            starP = p++;
            starS = s;
            continue;
        } else if (s < path.size() && pattern[p] == path[s]) {
            ++p;
            ++s;
            continue;
        }
        if (starP == std::string_view::npos || starS >= path.size()) return false;
        p = starP + 1;
        s = ++starS;
    }
}

}  // namespace

TRobotsTxt::TRobotsTxt(std::string_view text, std::string_view productToken) {
    // The groups: each begins with its User-agent lines; a rule line ends the run of them.
    struct TGroup {
        std::vector<std::string> Agents;
        std::vector<TRule> Rules;
        double CrawlDelay = 0;
    };
    std::vector<TGroup> groups;
    bool inAgents = false;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (const size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string key = AsciiLowerCased(Trim(line.substr(0, colon)));
        const std::string_view value = Trim(line.substr(colon + 1));
        if (key == "user-agent") {
            if (!inAgents || groups.empty()) groups.emplace_back();
            groups.back().Agents.push_back(AsciiLowerCased(value));
            inAgents = true;
            continue;
        }
        if (groups.empty()) continue;
        inAgents = false;
        if (key == "allow" || key == "disallow") {
            // An empty Disallow allows everything: no rule.
            if (!value.empty()) groups.back().Rules.push_back({std::string(value), key == "allow"});
        } else if (key == "crawl-delay") {
            const std::string number(value);
            char* stop = nullptr;
            const double seconds = std::strtod(number.c_str(), &stop);
            if (stop != number.c_str() && seconds > 0) groups.back().CrawlDelay = seconds;
        }
    }
    const std::string token = AsciiLowerCased(productToken);
    const auto take = [&](const std::string& agent) {
        bool found = false;
        for (const TGroup& group : groups) {
            if (std::find(group.Agents.begin(), group.Agents.end(), agent) == group.Agents.end()) continue;
            found = true;
            FRules.insert(FRules.end(), group.Rules.begin(), group.Rules.end());
            FCrawlDelay = std::max(FCrawlDelay, group.CrawlDelay);
        }
        return found;
    };
    if (!take(token)) take("*");
}

bool TRobotsTxt::Allowed(std::string_view pathAndQuery) const {
    if (pathAndQuery == "/robots.txt") return true;
    size_t best = 0;
    bool allowed = true;
    for (const TRule& rule : FRules) {
        if (!Matches(rule.Pattern, pathAndQuery)) continue;
        if (rule.Pattern.size() > best || (rule.Pattern.size() == best && rule.Allow)) {
            best = rule.Pattern.size();
            allowed = rule.Allow;
        }
    }
    return allowed;
}

double TRobotsTxt::CrawlDelay(double maxSeconds) const { return std::min(FCrawlDelay, maxSeconds); }
