#pragma once
// INI access with the private-profile behaviour the program relies on: section and key names
// match without regard to case, a missing file, section or key reads as the caller's default
// and creates nothing, writing replaces or appends a key and creates what is missing. Text is
// bytes and is never re-encoded.
//
// Reads open the file by name each time. Changes are collected and reach the file together in
// UpdateFile: the new text is written beside the file and renamed over it, so the file is
// either the old one or the new one, never half written. An object released without
// UpdateFile leaves the file untouched.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvan {

class TIniFile {
public:
  // The longest value a read returns, and the size of the buffer that key names are listed in.
  static constexpr size_t MaxValueLength = 2047;
  static constexpr size_t KeyListBufferSize = 16384;

  explicit TIniFile(std::string fileName, char decimalSeparator = '.');
  ~TIniFile();
  TIniFile(const TIniFile&) = delete;
  TIniFile& operator=(const TIniFile&) = delete;

  const std::string& FileName() const noexcept { return fileName_; }
  char DecimalSeparator() const noexcept { return decimalSeparator_; }

  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view defaultValue) const;
  int32_t ReadInteger(std::string_view section, std::string_view key, int32_t defaultValue) const;
  bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;
  double ReadFloat(std::string_view section, std::string_view key, double defaultValue) const;
  // The key names of a section, in file order, repeated keys included.
  std::vector<std::string> ReadSection(std::string_view section) const;
  // Every key of a section as key=value.
  std::vector<std::string> ReadSectionValues(std::string_view section) const;

  // Each throws EIniFileException "Unable to write to %s" when the file cannot be replaced
  // (checked at the first change) or the text cannot be stored.
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view key, int32_t value);
  void WriteBool(std::string_view section, std::string_view key, bool value);
  void WriteFloat(std::string_view section, std::string_view key, double value);
  void EraseSection(std::string_view section);

  // Puts the collected changes into the file at once. Throws EIniFileException; the file is
  // then as it was before.
  void UpdateFile();

private:
  [[noreturn]] void FailWrite() const;
  std::vector<std::string>& Changes();
  std::vector<std::string> CurrentLines() const;
  std::string TempPath() const;

  std::string fileName_;
  char decimalSeparator_;
  // The file's lines with the changes made so far; empty until the first change.
  std::optional<std::vector<std::string>> lines_;
  std::string lineEnd_ = "\n";
  bool tempCreated_ = false;
};

} // namespace zorvan
