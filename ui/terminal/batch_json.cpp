#include "ui/terminal/batch_json.h"

#include <cstdint>
#include <cstdio>

namespace fenmora::ui {
namespace {

// The length of the UTF-8 character at `at`, or 0 when the byte there does not start a valid one.
std::size_t CharacterLength(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return i < text.size() ? static_cast<uint8_t>(text[i]) : 0u; };
  const auto follows = [&](std::size_t i, unsigned low = 0x80, unsigned high = 0xBF) {
    return byte(i) >= low && byte(i) <= high && i < text.size();
  };
  const unsigned first = byte(at);
  if (first < 0x80) return 1;
  if (first >= 0xC2 && first <= 0xDF) return follows(at + 1) ? 2 : 0;
  if (first >= 0xE0 && first <= 0xEF) {
    // No overlong forms (E0 needs A0 on) and no surrogates (ED stops at 9F).
    const unsigned low = first == 0xE0 ? 0xA0 : 0x80, high = first == 0xED ? 0x9F : 0xBF;
    return follows(at + 1, low, high) && follows(at + 2) ? 3 : 0;
  }
  if (first >= 0xF0 && first <= 0xF4) {
    // No overlong forms (F0 needs 90 on) and nothing past U+10FFFF (F4 stops at 8F).
    const unsigned low = first == 0xF0 ? 0x90 : 0x80, high = first == 0xF4 ? 0x8F : 0xBF;
    return follows(at + 1, low, high) && follows(at + 2) && follows(at + 3) ? 4 : 0;
  }
  return 0;
}

// Built by appending: GCC 12 at -O3 warns falsely (-Wrestrict) about a literal added before a string.
std::string NameFields(const char* key, const std::string& name) {
  std::string fields = "\"";
  fields.append(key).append("\":").append(JsonString(name));
  if (!IsUtf8(name))
    fields.append(",\"").append(key).append("_base64\":\"").append(Base64(name)).append("\"");
  return fields;
}

std::string TextOrNull(const std::string& text) {
  return text.empty() ? "null" : JsonString(text);
}

const char* StatusName(PhotoStatus status) {
  switch (status) {
    case PhotoStatus::Saved:
      return "saved";
    case PhotoStatus::Failed:
      return "failed";
    case PhotoStatus::Kept:
      return "kept";
    case PhotoStatus::NotStarted:
      return "not started";
  }
  return "failed";
}

}  // namespace

bool IsUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = CharacterLength(text, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::string JsonString(std::string_view text) {
  std::string json = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = CharacterLength(text, i);
    const auto byte = static_cast<uint8_t>(text[i]);
    if (length == 0) {
      json += "\xEF\xBF\xBD";  // U+FFFD
      ++i;
      continue;
    }
    if (byte == '"' || byte == '\\') {
      json += '\\';
      json += static_cast<char>(byte);
    } else if (byte == '\n') {
      json += "\\n";
    } else if (byte == '\t') {
      json += "\\t";
    } else if (byte == '\r') {
      json += "\\r";
    } else if (byte < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      json += escape;
    } else {
      json.append(text.substr(i, length));
    }
    i += length;
  }
  return json + "\"";
}

std::string Base64(std::string_view bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t count = std::min<std::size_t>(3, bytes.size() - i);
    uint32_t group = 0;
    for (std::size_t j = 0; j < 3; ++j)
      group = group << 8 | (j < count ? static_cast<uint8_t>(bytes[i + j]) : 0u);
    for (std::size_t j = 0; j < 4; ++j) text += j <= count ? kDigits[(group >> (18 - 6 * j)) & 63] : '=';
  }
  return text;
}

std::string PhotoJsonLine(const PhotoOutcome& outcome, const std::string& message) {
  const bool hasPicture = outcome.status == PhotoStatus::Saved || outcome.status == PhotoStatus::Kept;
  const bool saved = outcome.status == PhotoStatus::Saved;
  std::string line = "{";
  line.append(NameFields("photo", outcome.photo)).append(",");
  line += hasPicture ? NameFields("picture", outcome.picture) : "\"picture\":null";
  line += ",\"status\":\"" + std::string(StatusName(outcome.status)) + "\"";
  line += ",\"message\":" + TextOrNull(message);
  line += ",\"cause\":" + TextOrNull(outcome.cause);
  line += ",\"warning\":" + TextOrNull(outcome.warning);
  line += ",\"width\":" + (saved ? std::to_string(outcome.width) : "null");
  line += ",\"height\":" + (saved ? std::to_string(outcome.height) : "null");
  char milliseconds[32] = "null";
  if (outcome.status != PhotoStatus::NotStarted)
    std::snprintf(milliseconds, sizeof milliseconds, "%.3f", outcome.milliseconds);
  line += ",\"milliseconds\":" + std::string(milliseconds);
  line.append(",").append(NameFields("screen", outcome.screen));
  // Which decode of the photo the saved picture was made from.
  line += ",\"source\":";
  line += saved ? (outcome.fromThumbnail ? "\"thumbnail\"" : "\"photo\"") : "null";
  // The saved file's quality (null for a PNG, which has none) and size in bytes.
  line += ",\"quality\":" + (saved && outcome.quality > 0 ? std::to_string(outcome.quality) : "null");
  line += ",\"bytes\":" + (saved ? std::to_string(outcome.bytes) : "null");
  // Where a fill picture's part sits, as --focus takes it; lines of pictures that fit stay as they were.
  if (outcome.focus) line += ",\"focus\":" + JsonString(FocusText(*outcome.focus));
  line += "}\n";
  return line;
}

}  // namespace fenmora::ui
