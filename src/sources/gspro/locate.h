#pragma once

#include "core/user_data.h"

#include <string>

namespace twk {

// Where GSPro keeps its range database on this machine: TWK_GSPRO_DB when set, else the
// platform's usual place. The file need not exist; callers check and say "not found" themselves.
std::string locate_gspro_database_path();

// The same for any platform, so the Windows and macOS rules can be exercised anywhere. home and
// cwd are written in that platform's own form.
std::string locate_gspro_database_path_for(Platform platform, const EnvLookup& env, const std::string& home,
                                           const std::string& cwd);

// A Windows path with "." and ".." resolved and every separator a backslash, keeping a drive
// letter or a \\server\share prefix ("C:\a\b\..\c" becomes "C:\a\c").
std::string normalise_windows_path(const std::string& path);

// A path made absolute against cwd in the platform's own form and normalised.
std::string make_absolute_for(Platform platform, const std::string& path, const std::string& cwd);

} // namespace twk
