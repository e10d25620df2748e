#pragma once
// Questions about files that the standard library cannot answer.
#include <string>

namespace zorvan {

// True when this process may create files in folder: its permissions, ACLs and a read-only
// mount all count. False for a folder that does not exist.
bool FolderWritable(const std::string& folder);

} // namespace zorvan
