#pragma once
// What a row of the list shows of its record: the texts of the five columns and the positions
// of its result icon and change mark in the list's image list.
#include "UURLstat.h"

#include <string>

// Image list positions: 0 not checked, 1 OK, 2 warning, 3 broken, 6 in flight.
int ResultIconIndex(TCheckResult result);
// Image list positions: -1 none, 4 no change, 5 changed.
int MarkIconIndex(TChangeMark mark);

// "checking" while the request is in flight; after a completion the status text, empty for
// status 200; empty before any check.
std::string ResultTextOf(const TURLstat& record);
// The size when there is one, else empty.
std::string SizeTextOf(const TURLstat& record);
// The last-modified date in local time, yyyy/mm/dd hh:nn; empty when unknown.
std::string DateTextOf(const TURLstat& record);
// The text of a list column: 0 title, 1 result, 2 size, 3 date, 4 URL, and the extra columns:
// 5 the bookmark's folder path, 6 the URL a redirect ended at.
std::string ColumnTextOf(const TURLstat& record, int column);
