#pragma once
// The pictures of the list's rows.
#include <QPixmap>

#include <vector>

// The seven pictures of the image list: 0 not checked, 1 green, 2 yellow, 3 red, 4 empty
// (no change), 5 "up" (changed), 6 request in flight.
std::vector<QPixmap> MakeImageList();
