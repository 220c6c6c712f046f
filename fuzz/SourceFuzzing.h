#pragma once
// What the fuzz targets of the link sources share: reading an input as a source of the given
// name, with the https switch off and on, and the checks on the rows and the skipped links.
#include "Exception.h"
#include "UFindURLs.h"
#include "URLRows.h"
#include "UURLstat.h"
#include "readFileAll.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>

// One reading of an input: its rows, what it skipped, whether it showed the format box and
// what it raised.
struct TInputReading {
    TURLRows Rows;
    TSkippedLinks Skipped;
    bool FormatBox = false;
    bool NotText = false;        // the bytes look binary: nothing is read
    std::string Error;           // the message of another error, which ends the reading
};

// Reads input as a source named sourceName is read: made a source text first.
inline void ReadInput(const std::string& input, const std::string& sourceName, bool httpsLinks,
                      TInputReading& reading) {
    TReadOptions read;
    read.HttpsLinks = httpsLinks;
    TReaderEvents events;
    events.ErrorBox = [&reading](const QString&) { reading.FormatBox = true; };
    std::string text = input;
    try {
        MakeSourceText(text);
        reading.Skipped = FindURLsInText(std::move(text), sourceName, reading.Rows, read, events);
    } catch (const ENotTextFileError&) {
        reading.NotText = true;
    } catch (const Exception& e) {
        reading.Error = e.what();
    }
}

// Whether url begins with "http://" (and, when https is on, "https://") in any letter case.
inline bool BeginsWithScheme(const std::string& url, bool https) {
    auto begins = [&url](const std::string& scheme) {
        if (url.size() < scheme.size()) return false;
        std::string head = url.substr(0, scheme.size());
        for (char& c : head)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return head == scheme;
    };
    return begins("http://") || (https && begins("https://"));
}

// Every row is a link of a checked scheme whose URL comes from the input (no longer than it),
// whose title is the input's text (converted from the page's charset it may grow: a byte of a
// legacy charset becomes at most a three-byte character, a character that the file's encoding
// lacks a character reference) and whose date is a number; aborts otherwise.
inline void CheckRows(const TURLRows& rows, size_t inputSize, bool https) {
    for (int i = 0; i < rows.Count(); ++i) {
        const TURLstat* r = rows.Item(i);
        if (!BeginsWithScheme(r->URL, https) || r->URL.size() > inputSize || r->Title.size() > 10 * inputSize)
            std::abort();
        if (!std::isfinite(r->LastModified)) std::abort();
    }
}

// Reads the input with the https switch off and on. When neither reading ended in the format
// box, the switch moves links between the rows and the https count and changes nothing else:
// the https rows are the https links skipped with it off.
inline void ReadBothWays(const std::string& input, const std::string& sourceName, TInputReading& off) {
    TInputReading on;
    ReadInput(input, sourceName, false, off);
    ReadInput(input, sourceName, true, on);
    CheckRows(off.Rows, input.size(), false);
    CheckRows(on.Rows, input.size(), true);
    if (off.Skipped.Total() < 0 || on.Skipped.Https != 0) std::abort();
    if (off.NotText != on.NotText || off.Error != on.Error) std::abort();
    if (off.FormatBox || on.FormatBox) return;
    TSkippedLinks rest = off.Skipped;
    rest.Https = 0;
    if (rest != on.Skipped || on.Rows.Count() != off.Rows.Count() + off.Skipped.Https) std::abort();
}
