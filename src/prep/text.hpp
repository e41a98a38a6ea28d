#pragma once
// Small text helpers of the tool's messages, reports and figures.
#include <cstdio>
#include <string>

namespace surfdpa::prep {

// One number in a printf format: formatted(0.25, "%.3f") == "0.250".
inline std::string formatted(double x, const char* format) {
  char text[64];
  std::snprintf(text, sizeof text, format, x);
  return text;
}

// A distance for messages: "0.3 A".
inline std::string angstroms(double distance) { return formatted(distance, "%g") + " A"; }

// Text placed in SVG or HTML: the characters markup gives a meaning to, escaped.
inline std::string markup_escaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace surfdpa::prep
