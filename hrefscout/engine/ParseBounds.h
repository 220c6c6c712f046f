#pragma once
// Bounds on what an HTML5 parse is given, so that its time stays linear in the page's size.
// The tree construction of HTML5 does work in proportion to the number of attributes of a tag
// (each one is checked against those before it), to the depth of the open elements (scope
// checks walk them) and to the formatting elements left open (each paragraph rebuilds them all).
// A hostile page makes each of these as large as its size, and the parse quadratic. The bounds
// here are far above what an ordinary page uses; below them the text is left as it is.
//
// One pass over the text follows the HTML5 tokenizer (tags, attributes, comments, raw text
// elements, script data, foreign content) and a small model of the open elements:
// - a tag keeps its first MaxAttributes attributes and, after them, the first of each name the
//   reading or the tree construction looks at (href, type, ...); the others are cut out;
// - an element that would open deeper than MaxOpenElements is left out (its content goes on in
//   the element at the bound, as browsers flatten a tree at their depth limit), and so is the
//   end tag that closes it; anchors, <base> and elements whose content the tokenizer reads as
//   text are always kept;
// - a formatting element (<b>, <font>, ...) that would be the MaxOpenFormatting-th one left
//   open is left out in the same way;
// - on a deep stack, an end tag that closes nothing is left out (the parser would walk the
//   open elements for it, to no effect).
#include <cstddef>
#include <string>
#include <string_view>

namespace parse_bounds {
inline constexpr size_t MaxAttributes = 64;
inline constexpr size_t MaxOpenElements = 512;
inline constexpr size_t MaxOpenFormatting = 4;
}  // namespace parse_bounds

// Whether text (UTF-8 HTML) goes beyond a bound; if it does, bounded receives the text with the
// cuts made, and the result is true. Otherwise bounded is left alone.
bool BoundMarkupForParse(std::string_view text, std::string& bounded);
