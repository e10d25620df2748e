#pragma once
// INI access with the private-profile behaviour the program relies on: section and key names
// match without regard to case, a missing file, section or key reads as the caller's default
// and creates nothing, writing replaces or appends a key and creates what is missing. Text is
// bytes and is never re-encoded.
//
// The file is read once, at the object's first read or first change (a first change reads it
// again when the earlier reading found no readable file), and kept with an index of its first
// sections and their first keys; later reads see that reading with the object's own changes.
// Changes are collected and reach the file together in UpdateFile: the new text is written
// beside the file, flushed to the disk and renamed over it, so the file is either the old one
// or the new one, never half written, even after a power cut. An object released without
// UpdateFile leaves the file untouched.
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <vector>

namespace zorvan {

// The text of a write that failed: "Unable to write to <path>." and on a second line why, the
// system's reason followed by the folder, or a plain reason where the system gave none.
std::string WriteFailureText(const std::string& path, const std::error_code& why);
std::string WriteFailureText(const std::string& path, std::string_view reason);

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

  // Each throws EIniFileException (WriteFailureText) when the file cannot be replaced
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
  struct NoCaseHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept;
  };
  struct NoCaseEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept;
  };
  template <typename T>
  using NoCaseMap = std::unordered_map<std::string, T, NoCaseHash, NoCaseEqual>;

  // A section header with the lines up to the next one; the first block holds the lines before
  // any header and is no section.
  struct Block {
    std::vector<std::string> lines;
    NoCaseMap<size_t> firstKeys; // key -> its first line
    bool erased = false;
  };
  enum class Reading { None, Missing, Read };

  [[noreturn]] void FailWrite(const std::error_code& why) const;
  [[noreturn]] void FailWrite(std::string_view reason) const;
  void Load() const;
  void Parse(std::vector<std::string> lines) const;
  void IndexBlock(size_t index) const;
  void Reparse();
  const Block* FirstSection(std::string_view section) const;
  void BeginChanges();
  std::string TempPath() const;

  std::string fileName_;
  char decimalSeparator_;
  // The parsed file, read on first use; the index below points into it.
  mutable Reading reading_ = Reading::None;
  mutable std::vector<Block> blocks_;
  mutable NoCaseMap<std::vector<size_t>> sections_; // name -> its live blocks, in file order
  mutable std::string lineEnd_ = "\n";
  bool changing_ = false; // changes are pending
  bool tempCreated_ = false;
};

} // namespace zorvan
