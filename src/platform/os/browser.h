// Opens an address in the system browser: http and https only, handed to the desktop's
// opener as one argument, never through a shell.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace zv::os {

// True for an absolute http or https address with a host and no spaces or control characters.
bool IsWebAddress(const std::string& url);

// False (logged) for anything but a web address, or when the opener cannot start.
bool OpenUrl(const std::string& url);

// Opens a page shipped with the game: `relative` names a regular file inside the asset
// folder (nothing outside it), handed to the opener as a file address. False (logged) when
// there is no such file or the opener cannot start.
bool OpenAssetPage(const std::string& relative);

// The deployment's address when one is set, else the shipped page.
bool OpenPage(const std::string& address, const std::string& shippedPage);

// Starts a program from its arguments (argv[0] is looked up on PATH); true when it
// started. Tests put a recorder here; empty restores the real one ("xdg-open").
using Launcher = std::function<bool(const std::vector<std::string>& argv)>;
void SetLauncher(Launcher launcher);

}  // namespace zv::os
