#pragma once
// Questions about files that the standard library cannot answer, and the file operations that
// need the system's own calls.
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace zorvan {

// Paths travel through the program as UTF-8 std::string and meet the system only through these
// two. mingw's std::filesystem::path reads a plain std::string in the C library's code page,
// which would turn every character outside ASCII (a user name in %APPDATA%) into another one.
std::filesystem::path Utf8Path(const std::string& utf8);
std::string PathUtf8(const std::filesystem::path& path);

// The variable's value as UTF-8; nullopt when it is not set. On Windows the wide environment is
// read, so that characters outside the user's code page survive.
std::optional<std::string> EnvironmentUtf8(const char* name);

#if defined(_WIN32)
// The folders Windows installs programs and itself into, as the system names them (UTF-8):
// Program Files, Program Files (x86) and the Windows folder; those it cannot name are left out.
std::vector<std::string> InstalledProgramFolders();
#endif

// True when this process may create files in folder: its permissions, ACLs and a read-only
// mount all count. False for a folder that does not exist.
bool FolderWritable(const std::string& folder);

// Creates path empty, or empties it. The error is the system's, so that its text can say why.
std::error_code CreateEmptyFile(const std::string& path);

// Replaces target with bytes so that after a power cut it is the old file or the new one,
// never an empty or partial one: the bytes go to tempPath, reach the disk, are renamed over
// target, and the folder's entry reaches the disk too. Returns the first call's error; the
// temporary file is then removed and target is as it was (unless only the folder's flush
// failed, after the rename).
std::error_code ReplaceFileDurably(const std::string& target, const std::string& bytes,
                                   const std::string& tempPath);

} // namespace zorvan
