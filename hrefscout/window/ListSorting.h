#pragma once
// The order of the list's rows by one of its columns, as a click on the column's header sorts
// them: the title by the user's locale with letter case ignored; the result by the place of the
// row's icon in the image list, rows of one icon always in ascending order of their status texts;
// the size and the date by value; the URL byte by byte, only a to z folded to upper case; the
// folder as the title, and the URL a redirect ended at as the URL.
class TURLstat;

// Negative, zero or positive as r1 goes before, beside or after r2 by the column (0 title,
// 1 result, 2 size, 3 date, 4 URL, 5 folder, 6 redirected to; any other column gives zero), direction 1 ascending and -1
// descending.
int CompareRowsByColumn(const TURLstat& r1, const TURLstat& r2, int column, int direction);
