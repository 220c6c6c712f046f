#pragma once
// What an earlier run found, laid under the rows of this one: the rows come from the sources
// (a list the user edits), the values they are compared with from the earlier run's result
// file, so that the change mark tells what changed since that run.
#include "UFindURLs.h"
#include "URLRows.h"

#include <string>

// The rows of an earlier result file (a report, a WWWC item list, ...), read with the readers
// of the sources. Found is false when the file does not exist: a first run has nothing to
// compare with. Any other failure to read it throws (Exception.h), as a format fault found by
// the reader does.
struct TPreviousResults {
    bool Found = false;
    TURLRows Rows;
};
void ReadPreviousResults(const std::string& fileName, const TReadOptions& read, const TReaderEvents& events,
                         TPreviousResults& into);

// Gives each row the size, date, ETag and text digest the earlier rows knew for the same URL
// (the first such row); rows whose URL the earlier run did not have keep what they have.
// Returns the number of rows that took values.
int TakePreviousValues(TURLRows& rows, const TURLRows& previous);
