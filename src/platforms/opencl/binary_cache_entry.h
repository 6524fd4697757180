#pragma once

#include <optional>
#include <string>
#include <vector>

// One entry of the program-binary cache: the file holds exactly the binary's bytes, and a check
// file beside it ("<file>.check") holds the binary's length and FNV-1a hash. A runtime handed a
// cut or damaged binary may crash inside its loader, so no binary reaches it unchecked.
namespace velgrane::opencl {

std::string check_file_of(const std::string& path);

// The check file's text for a binary: "<length> <16 hex digits>\n".
std::string check_text(const std::vector<unsigned char>& binary);

// The binary of a whole entry. Nothing when there is no entry; an entry whose check file is
// missing or disagrees, that is not a regular file or that cannot be read is removed first.
std::optional<std::vector<unsigned char>> read_cache_entry(const std::string& path);

// Writes the binary, then its check file, each through a temporary file and a rename. False
// (and no temporary left) when either could not be written.
bool write_cache_entry(const std::string& path, const std::vector<unsigned char>& binary);

// Removes the file (or whatever stands at its name) and its check file.
void remove_cache_entry(const std::string& path);

} // namespace velgrane::opencl
