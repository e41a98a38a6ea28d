#pragma once
// Small text helpers of the tool's messages, reports and figures.
#include <cstdint>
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

// A control character: a line break, a tab, an escape, DEL.
inline bool is_control(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }

// A name from a structure as one line of text: control characters become '_', so that no
// record or line it is written into is split or garbled.
inline std::string printable(const std::string& text) {
  std::string out = text;
  for (char& c : out)
    if (is_control(c)) c = '_';
  return out;
}

// A name reduced to letters, digits and . _ + -, everything else '_': for places that give
// other characters a meaning and offer no quoting (script comments, CIF data block names).
inline std::string safe_token(const std::string& text) {
  std::string out = text;
  for (char& c : out)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
          c == '.' || c == '_' || c == '+' || c == '-'))
      c = '_';
  return out.empty() ? "_" : out;
}

// Text placed in SVG or HTML: the characters markup gives a meaning to, escaped, and control
// characters and bytes that are no UTF-8 made '?', so that the file stays well-formed XML.
inline std::string markup_escaped(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {  // a UTF-8 sequence is copied whole; a stray byte becomes '?'
      const std::size_t length = c >= 0xf5 ? 0 : c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc2 ? 2 : 0;
      // The second byte's range rules out overlong forms, surrogates and code points past U+10FFFF.
      const unsigned low = c == 0xe0 ? 0xa0 : c == 0xf0 ? 0x90 : 0x80;
      const unsigned high = c == 0xed ? 0x9f : c == 0xf4 ? 0x8f : 0xbf;
      std::size_t n = 1;
      for (; length && n < length && i + n < text.size(); ++n) {
        const auto next = static_cast<unsigned char>(text[i + n]);
        if (n == 1 ? (next < low || next > high) : (next & 0xc0) != 0x80) break;
      }
      if (length && n == length) {
        out.append(text, i, n);
        i += n - 1;
      } else {
        out += '?';
      }
      continue;
    }
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      case '\t':
      case '\n': out += static_cast<char>(c); break;
      default: out += is_control(static_cast<char>(c)) ? '?' : static_cast<char>(c);
    }
  }
  return out;
}

// A field of a CSV table (RFC 4180): in double quotes, inner ones doubled, when it holds a comma,
// a quote, a line break or a blank at either end; control characters made '_' first.
inline std::string csv_field(const std::string& text) {
  const std::string value = printable(text);
  const bool plain = value.find_first_of(",\"") == std::string::npos &&
                     (value.empty() || (value.front() != ' ' && value.back() != ' '));
  if (plain) return value;
  std::string quoted = "\"";
  for (const char c : value) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

// Bytes as base64 (RFC 4648, with padding): text that a page decodes and that no byte sequence
// in it can turn into markup.
inline std::string base64(const std::string& bytes) {
  static constexpr char digits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t group = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) group |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) group |= static_cast<unsigned char>(bytes[i + 2]);
    out += digits[group >> 18 & 63];
    out += digits[group >> 12 & 63];
    out += i + 1 < bytes.size() ? digits[group >> 6 & 63] : '=';
    out += i + 2 < bytes.size() ? digits[group & 63] : '=';
  }
  return out;
}

}  // namespace surfdpa::prep
