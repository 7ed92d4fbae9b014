/*
 * Lets the player pick a file, or a folder to export into, through tasks that finish later.
 * PickFile and Export create a FileBrowser and a completion source, raise `opened` and return the
 * source's task; Choose or Cancel then destroys the browser and completes that task. One dialog
 * exists at a time, since busy() tests the browser both share. FileBrowser holds a snapshot of one
 * folder, replaced only when Open succeeds.
 */
#include "platform/os/file_picker.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/engine/log.h"
#include "platform/engine/paths.h"

namespace zv::os {
namespace {

namespace fs = std::filesystem;

std::string Lower(std::string s) {
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

fs::path Home() {
    const char* h = std::getenv("HOME");
    return h && *h ? fs::path(h) : fs::current_path();
}

std::unique_ptr<FilePicker>& installedPicker() {
    static std::unique_ptr<FilePicker> p;
    return p;
}

}  // namespace

FileBrowser::FileBrowser(std::vector<std::string> extensions, fs::path start, bool foldersOnly)
    : foldersOnly_(foldersOnly) {
    for (auto& e : extensions) {
        std::string x = Lower(e);
        // Brings each filter to the form Accepts compares with: ".MID" becomes "mid". Empty ones
        // are dropped; if none remain, the list no longer restricts files.
        if (x == "text/plain")
            x = "txt";
        if (!x.empty() && x[0] == '.')
            x.erase(0, 1);
        if (!x.empty())
            extensions_.push_back(x);
    }
    // Falls back to home when the start folder is unset or cannot be opened; if home fails too,
    // the listing stays empty.
    if (start.empty() || !Open(start))
        Open(Home());
}

std::vector<fs::path> FileBrowser::Places() {
    std::vector<fs::path> places{Home()};
    for (const char* sub : {"Desktop", "Documents", "Downloads", "Music"}) {
        std::error_code ec;
        if (fs::is_directory(Home() / sub, ec))
            places.push_back(Home() / sub);
    }
    places.push_back(paths::DataDir());
    return places;
}

bool FileBrowser::Accepts(const fs::path& file) const {
    if (foldersOnly_)
        return false;
    if (extensions_.empty())
        return true;
    std::string ext = Lower(file.extension().string());
    if (!ext.empty())
        ext.erase(0, 1);
    return std::find(extensions_.begin(), extensions_.end(), ext) != extensions_.end();
}

bool FileBrowser::Open(const fs::path& folder) {
    std::error_code ec;
    fs::path dir = fs::weakly_canonical(folder, ec);
    if (ec || !fs::is_directory(dir, ec))
        return false;
    fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
    if (ec)
        return false;
    // Gathered in locals and stored only at the end, so an early return keeps the old listing, and
    // Refresh can pass folder_ itself as the argument.
    std::vector<BrowserEntry> folders, files;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        const fs::path& p = it->path();
        std::string name = p.filename().string();
        if (name.empty() || name[0] == '.')
            continue;
        // A separate error code for each entry, so one that cannot be examined is left out without
        // ending the loop.
        std::error_code e2;
        if (it->is_directory(e2)) {
            folders.push_back({name, p, true, 0});
        } else if (it->is_regular_file(e2) && Accepts(p)) {
            files.push_back({name, p, false, it->file_size(e2)});
        }
    }
    auto byName = [](const BrowserEntry& a, const BrowserEntry& b) {
        return Lower(a.name) < Lower(b.name);
    };
    std::sort(folders.begin(), folders.end(), byName);
    std::sort(files.begin(), files.end(), byName);
    folder_ = dir;
    entries_ = std::move(folders);
    entries_.insert(entries_.end(), files.begin(), files.end());
    return true;
}

bool FileBrowser::Up() {
    // The root is its own parent: "/" gives "/", so the comparison is what stops there.
    if (!folder_.has_parent_path() || folder_.parent_path() == folder_)
        return false;
    return Open(folder_.parent_path());
}

FilePicker& FilePicker::Instance() {
    auto& p = installedPicker();
    if (!p)
        p = std::make_unique<FilePicker>();
    return *p;
}

void FilePicker::Reset() {
    installedPicker().reset();
}

void FilePicker::OpenAppSettings() {
    log::Info("files: the desktop grants file access; there are no app settings to open");
}

void FilePicker::AddCommandLineFiles(const std::vector<fs::path>& files) {
    commandLine_.insert(commandLine_.end(), files.begin(), files.end());
}

Task<fs::path> FilePicker::PickFile(const std::vector<std::string>& extensions) {
    // The caller sees the same empty path as for a cancelled pick.
    if (busy())
        return Completed(fs::path());
    // Built only for its Accepts, so command-line files pass the same filter as browsed ones.
    FileBrowser probe(extensions, {}, false);
    for (auto it = commandLine_.begin(); it != commandLine_.end(); ++it) {
        std::error_code ec;
        if (probe.Accepts(*it) && fs::is_regular_file(*it, ec)) {
            // Copied out before erase destroys the element. Erasing it means the next pick gets
            // the next fitting file.
            fs::path chosen = fs::absolute(*it, ec);
            commandLine_.erase(it);
            return Completed(chosen);
        }
    }
    browser_ = std::make_unique<FileBrowser>(extensions, startFolder);
    picking_.emplace();
    // Taken before `opened` is raised, because a listener may call Choose or Cancel at once, which
    // empties picking_.
    Task<fs::path> t = picking_->GetTask();
    opened.Invoke();
    return t;
}

Task<ExportResult> FilePicker::Export(const fs::path& file) {
    if (busy())
        return Completed(ExportResult{false, {}, "another file dialog is open"});
    browser_ = std::make_unique<FileBrowser>(std::vector<std::string>{}, startFolder, true);
    exporting_.emplace();
    // Kept until a folder is chosen; whether the file exists is checked only then, in CopyInto.
    exportFile_ = file;
    Task<ExportResult> t = exporting_->GetTask();
    opened.Invoke();
    return t;
}

void FilePicker::Choose(const fs::path& path) {
    // The dialog's state is cleared before SetResult, so code run by the completion finds busy()
    // false and can open another dialog.
    browser_.reset();
    if (picking_) {
        auto done = *picking_;
        picking_.reset();
        done.SetResult(path);
    } else if (exporting_) {
        auto done = *exporting_;
        exporting_.reset();
        done.SetResult(CopyInto(exportFile_, path));
    }
}

void FilePicker::Cancel() {
    browser_.reset();
    if (picking_) {
        auto done = *picking_;
        picking_.reset();
        done.SetResult(fs::path());
    } else if (exporting_) {
        auto done = *exporting_;
        exporting_.reset();
        done.SetResult(ExportResult{false, {}, "cancelled"});
    }
}

ExportResult CopyInto(const fs::path& file, const fs::path& folder) {
    ExportResult r;
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) {
        r.error = "no such file: " + file.string();
        return r;
    }
    if (!fs::is_directory(folder, ec)) {
        r.error = "no such folder: " + folder.string();
        return r;
    }
    fs::path target = folder / file.filename();
    // If "song.mid" is taken, "song (2).mid" is tried, then "song (3).mid". Only the last
    // extension moves behind the number: "a.tar.gz" becomes "a.tar (2).gz".
    for (int n = 2; fs::exists(target, ec); ++n)
        target = folder / (file.stem().string() + " (" + std::to_string(n) + ")" +
                           file.extension().string());
    // With copy_options::none, a file that appears after the loop's test makes the copy fail
    // instead of being overwritten.
    if (!fs::copy_file(file, target, fs::copy_options::none, ec)) {
        r.error = "cannot copy to " + target.string() + ": " + ec.message();
        return r;
    }
    r.ok = true;
    r.path = target;
    return r;
}

}  // namespace zv::os
