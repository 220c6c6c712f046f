#pragma once
// The pictures of the list's rows.
#include <QColor>
#include <QPixmap>

#include <vector>

// The seven pictures of the image list: 0 not checked, 1 green, 2 yellow, 3 red, 4 empty
// (no change), 5 "up" (changed), 6 request in flight. Each is drawn for the list's background:
// its outline, the "up" and the in-flight mark in ink dark on a light background and light on a
// dark one, at least 4.5:1 against it (the fills are the colours that tell the results apart).
std::vector<QPixmap> MakeImageList(const QColor& background = Qt::white);
