// File picking and export on the desktop: an in-game browser over the player's folders,
// filtered by extension, that the shell draws while a pick is open; files named on the
// command line are offered first. Export copies a file into a folder picked the same way.
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/event.h"
#include "platform/engine/task.h"

namespace zv::os {

struct BrowserEntry {
    std::string name;
    std::filesystem::path path;
    bool folder = false;
    uintmax_t size = 0;
};

// One folder's listing: sub-folders first, then the files with an accepted extension,
// each group sorted by name ignoring case; hidden entries are left out.
class FileBrowser {
  public:
    // Extensions without the dot, any case ("mid", "midi"); "text/plain" stands for "txt".
    // No extensions: every file. Folders only: no files listed at all.
    FileBrowser(std::vector<std::string> extensions, std::filesystem::path start,
                bool foldersOnly = false);

    // The home folder, the usual folders under it that exist, and the data folder.
    static std::vector<std::filesystem::path> Places();

    const std::filesystem::path& folder() const { return folder_; }
    const std::vector<BrowserEntry>& entries() const { return entries_; }
    bool foldersOnly() const { return foldersOnly_; }
    bool Accepts(const std::filesystem::path& file) const;
    // False (and nothing changes) when the folder cannot be listed.
    bool Open(const std::filesystem::path& folder);
    bool Up();
    void Refresh() { Open(folder_); }

  private:
    std::vector<std::string> extensions_;
    bool foldersOnly_;
    std::filesystem::path folder_;
    std::vector<BrowserEntry> entries_;
};

// The desktop grants file access; the states exist for the callers' sake.
enum class StoragePermission { Denied, Granted, Ask };

struct ExportResult {
    bool ok = false;
    std::filesystem::path path;  // where the copy went
    std::string error;
};

class FilePicker {
  public:
    static FilePicker& Instance();
    static void Reset();

    StoragePermission CheckPermission() const { return StoragePermission::Granted; }
    Task<StoragePermission> RequestPermission() { return Completed(StoragePermission::Granted); }
    // There is no per-app settings page on the desktop; logged.
    void OpenAppSettings();

    // Files given on the command line; a pick takes the first one that fits before
    // opening the browser.
    void AddCommandLineFiles(const std::vector<std::filesystem::path>& files);

    // Completes with the chosen file, or an empty path when the player cancels.
    Task<std::filesystem::path> PickFile(const std::vector<std::string>& extensions);
    // Lets the player choose a folder, then copies `file` into it under a free name.
    Task<ExportResult> Export(const std::filesystem::path& file);

    // A pick or export is open; its browser is what the shell draws.
    bool busy() const { return bool(browser_); }
    FileBrowser* browser() { return browser_.get(); }
    // The browser's buttons: a file (or, exporting, a folder) was chosen; or cancel.
    void Choose(const std::filesystem::path& path);
    void Cancel();
    // Raised when a browser opens.
    Event<> opened;

    std::filesystem::path startFolder;  // where browsers open; home when empty

  private:
    std::unique_ptr<FileBrowser> browser_;
    std::optional<CompletionSource<std::filesystem::path>> picking_;
    std::optional<CompletionSource<ExportResult>> exporting_;
    std::filesystem::path exportFile_;
    std::vector<std::filesystem::path> commandLine_;
};

// Copies `file` into `folder` without replacing anything there: "name.txt", then
// "name (2).txt" and so on.
ExportResult CopyInto(const std::filesystem::path& file, const std::filesystem::path& folder);

}  // namespace zv::os
