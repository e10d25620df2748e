#include "IniFile.h"

#include "Exception.h"
#include "TextFormats.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <unordered_map>

namespace zorvan {

namespace fs = std::filesystem;

namespace {

std::string_view Trim(std::string_view s) noexcept {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

bool SameName(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

// A line "[name]" opens a section; blanks around the brackets and the name do not count, and a
// missing "]" closes the name at the end of the line.
std::optional<std::string_view> SectionOf(std::string_view line) noexcept {
  line = Trim(line);
  if (line.empty() || line.front() != '[') return std::nullopt;
  line.remove_prefix(1);
  const size_t close = line.find(']');
  return Trim(line.substr(0, close));
}

struct KeyLine {
  std::string_view key, value;
};

// A line key=value with a non-empty key; comment lines (";") and lines without "=" hold no key.
std::optional<KeyLine> KeyOf(std::string_view line) noexcept {
  const std::string_view trimmed = Trim(line);
  if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '[') return std::nullopt;
  const size_t eq = line.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  const std::string_view key = Trim(line.substr(0, eq));
  if (key.empty()) return std::nullopt;
  return KeyLine{key, Trim(line.substr(eq + 1))};
}

// Lines [first, last) of the first section with that name, first being its header; npos when
// there is none.
std::pair<size_t, size_t> FindSection(const std::vector<std::string>& lines,
                                      std::string_view section) noexcept {
  for (size_t i = 0; i < lines.size(); ++i) {
    const auto name = SectionOf(lines[i]);
    if (!name || !SameName(*name, section)) continue;
    size_t end = i + 1;
    while (end < lines.size() && !SectionOf(lines[end])) ++end;
    return {i, end};
  }
  return {std::string::npos, std::string::npos};
}

std::optional<std::string> ReadWhole(const std::string& path) {
  std::error_code ec;
  if (!fs::is_regular_file(fs::path(path), ec)) return std::nullopt;
  std::ifstream in(fs::path(path), std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return text;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

bool Storable(std::string_view text) noexcept {
  return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

} // namespace

TIniFile::TIniFile(std::string fileName, char decimalSeparator)
    : fileName_(std::move(fileName)), decimalSeparator_(decimalSeparator) {}

TIniFile::~TIniFile() {
  if (tempCreated_) {
    std::error_code ec;
    fs::remove(fs::path(TempPath()), ec);
  }
}

std::string TIniFile::TempPath() const { return fileName_ + ".new"; }

void TIniFile::FailWrite() const { throw EIniFileException("Unable to write to " + fileName_); }

std::vector<std::string> TIniFile::CurrentLines() const {
  if (lines_) return *lines_;
  const auto text = ReadWhole(fileName_);
  return text ? SplitLines(*text) : std::vector<std::string>();
}

std::vector<std::string>& TIniFile::Changes() {
  if (lines_) return *lines_;
  // Everything that could stop the file from being replaced is found here, at the first
  // change, so that a save stops where the system would have refused its first write.
  std::error_code ec;
  const fs::path path(fileName_);
  const bool exists = fs::exists(path, ec);
  if (ec || (exists && !fs::is_regular_file(path, ec))) FailWrite();
  std::string text;
  if (exists) {
    auto whole = ReadWhole(fileName_);
    if (!whole) FailWrite();
    text = std::move(*whole);
  }
  {
    std::ofstream probe(fs::path(TempPath()), std::ios::binary | std::ios::trunc);
    if (!probe) FailWrite();
    tempCreated_ = true;
  }
  const size_t firstBreak = text.find('\n');
  lineEnd_ = (firstBreak != std::string::npos && firstBreak > 0 && text[firstBreak - 1] == '\r')
                 ? "\r\n"
                 : "\n";
  lines_ = SplitLines(text);
  return *lines_;
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key,
                                 std::string_view defaultValue) const {
  const auto lines = CurrentLines();
  const auto [first, last] = FindSection(lines, section);
  if (first != std::string::npos) {
    for (size_t i = first + 1; i < last; ++i) {
      const auto kv = KeyOf(lines[i]);
      if (kv && SameName(kv->key, key))
        return std::string(kv->value.substr(0, MaxValueLength));
    }
  }
  return std::string(defaultValue.substr(0, MaxValueLength));
}

int32_t TIniFile::ReadInteger(std::string_view section, std::string_view key,
                              int32_t defaultValue) const {
  return StrToIntDef(ReadString(section, key, ""), defaultValue);
}

bool TIniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const {
  return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

double TIniFile::ReadFloat(std::string_view section, std::string_view key,
                           double defaultValue) const {
  const auto value = ParseFloat(ReadString(section, key, ""), decimalSeparator_);
  const auto narrowed = value ? NarrowToDouble(*value) : std::nullopt;
  return narrowed.value_or(defaultValue);
}

std::vector<std::string> TIniFile::ReadSection(std::string_view section) const {
  const auto lines = CurrentLines();
  const auto [first, last] = FindSection(lines, section);
  std::vector<std::string> names;
  if (first == std::string::npos) return names;
  // The names come through a buffer of fixed size, each closed by a NUL and the list by one
  // more; what does not fit is cut off, the last name possibly in the middle.
  size_t room = KeyListBufferSize - 2;
  for (size_t i = first + 1; i < last && room > 0; ++i) {
    const auto kv = KeyOf(lines[i]);
    if (!kv) continue;
    const size_t take = std::min(kv->key.size(), room);
    names.emplace_back(kv->key.substr(0, take));
    room -= take;
    room -= room > 0 ? 1 : 0;
  }
  return names;
}

std::vector<std::string> TIniFile::ReadSectionValues(std::string_view section) const {
  // One reading of the file serves every key; a repeated key lists its first value each time.
  const auto lines = CurrentLines();
  const auto [first, last] = FindSection(lines, section);
  std::unordered_map<std::string, std::string_view> firstValue;
  if (first != std::string::npos) {
    for (size_t i = first + 1; i < last; ++i)
      if (const auto kv = KeyOf(lines[i]))
        firstValue.emplace(Lower(kv->key), kv->value.substr(0, MaxValueLength));
  }
  std::vector<std::string> entries;
  for (const auto& name : ReadSection(section)) {
    const auto found = firstValue.find(Lower(name));
    entries.push_back(name + "=" +
                      (found == firstValue.end() ? std::string() : std::string(found->second)));
  }
  return entries;
}

void TIniFile::WriteString(std::string_view section, std::string_view key,
                           std::string_view value) {
  auto& lines = Changes();
  if (!Storable(section) || section.find(']') != std::string_view::npos || !Storable(key) ||
      key.find('=') != std::string_view::npos || Trim(key).empty() || !Storable(value))
    FailWrite();
  std::string line(key);
  line += '=';
  line.append(value);
  auto [first, last] = FindSection(lines, section);
  if (first == std::string::npos) {
    lines.push_back("[" + std::string(section) + "]");
    lines.push_back(std::move(line));
    return;
  }
  size_t insertAt = first + 1;
  for (size_t i = first + 1; i < last; ++i) {
    const auto kv = KeyOf(lines[i]);
    if (kv && SameName(kv->key, key)) {
      lines[i] = std::move(line);
      return;
    }
    if (!Trim(lines[i]).empty()) insertAt = i + 1;
  }
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertAt), std::move(line));
}

void TIniFile::WriteInteger(std::string_view section, std::string_view key, int32_t value) {
  WriteString(section, key, std::to_string(value));
}

void TIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

void TIniFile::WriteFloat(std::string_view section, std::string_view key, double value) {
  WriteString(section, key, FloatToText(value, decimalSeparator_));
}

void TIniFile::EraseSection(std::string_view section) {
  auto& lines = Changes();
  for (;;) {
    const auto [first, last] = FindSection(lines, section);
    if (first == std::string::npos) return;
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(first),
                lines.begin() + static_cast<std::ptrdiff_t>(last));
  }
}

void TIniFile::UpdateFile() {
  if (!lines_) return;
  std::string text;
  for (const auto& line : *lines_) {
    text += line;
    text += lineEnd_;
  }
  const fs::path temp(TempPath());
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (!out) FailWrite();
  }
  std::error_code ec;
  fs::rename(temp, fs::path(fileName_), ec);
  if (ec) FailWrite();
  tempCreated_ = false;
  lines_.reset();
}

} // namespace zorvan
