/*
 * Runs the editor's level list: filling in rows, and opening, creating, importing and deleting
 * levels. A new or imported level is first stored with AddLocalLevel and then takes the same path
 * as a tapped row, through OnPressLevelButton, which hides the list and hands the level to the
 * editor. Questions go through the shell's Confirm and are answered in a callback, so whatever
 * they concern is kept or captured until then.
 */
#include "editor/file_list.h"

#include "core/calendar.h"
#include "core/local_level_group.h"
#include "core/messages.h"
#include "editor/editor_hooks.h"
#include "editor/level_editor_controller.h"
#include "editor/local_levels.h"
#include "platform/engine/log.h"
#include "platform/os/browser.h"
#include "platform/os/file_picker.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphic.h"
#include "play/hud_look.h"

namespace zv::editor {

void FileButtonController::Show(const LevelInfo& level) {
    levelInfo = level;
    if (title)
        title->text = level.name.empty() ? level.filename : level.name;
    if (liveText)
        liveText->SetActive(level.published);
    if (draftText)
        draftText->SetActive(!level.published);
    if (idText) {
        idText->text = "ID: " + level.id;
        idText->gameObject().SetActive(level.published);
    }
    if (difficultyText) {
        // An unknown difficulty empties the text and leaves the colour as it was.
        const bool known = IsValid(level.hardness);
        difficultyText->text = known ? DifficultyName(level.hardness) : "";
        if (known)
            difficultyText->color = hud_look::DifficultyColor(level.hardness);
    }
}

void FileListController::Show() {
    gameObject().SetActive(true);
    Rebuild();
}

void FileListController::Hide() {
    gameObject().SetActive(false);
}

bool FileListController::shown() const {
    return gameObject().activeInHierarchy();
}

void FileListController::Rebuild() {
    // Close returns to the open level, so it shows only when there is one; otherwise the exit
    // button takes its place.
    const bool open = editor && editor->HasLevel();
    if (closeButton)
        closeButton->SetActive(open);
    if (exitButton)
        exitButton->SetActive(!open);
    BuildFileRows(*this);
}

void FileListController::OnPressLevelButton(const LevelInfo& level) {
    Hide();
    if (editor)
        editor->SetActiveLevelInfo(level);
}

void FileListController::OnPressDeleteButton(const LevelInfo& level) {
    // A copy, because the answer comes in a later callback and the row that passed the reference
    // may be rebuilt by then.
    levelToDelete = level;
    EditorShell::Current().Confirm(level.published ? kDeletePublishedQuestion : kDeleteQuestion,
                                   [this](bool yes) { ConfirmPressDeleteButton(yes); });
}

void FileListController::ConfirmPressDeleteButton(bool yes) {
    if (yes && levelToDelete) {
        // The editor's Delete also empties the editor if this level is the one open in it.
        if (editor)
            editor->Delete(*levelToDelete);
        else
            DeleteLocalLevel(*levelToDelete);
    }
    // Forgotten on either answer, so a later call cannot delete it by mistake.
    levelToDelete.reset();
    if (shown())
        Rebuild();
}

void FileListController::OnPressNew() {
    const LevelInfo& l =
        AddLocalLevel(NewLevelRecord(editor ? editor->initialMidi : StartingSongBytes(),
                                     calendar::Now(), LocalLevelGroup::Instance()));
    OnPressLevelButton(l);
}

void FileListController::OnPressImport() {
    // importing_ covers the time spent asking for permission, when the picker itself may not be
    // busy yet.
    if (importing_ || os::FilePicker::Instance().busy())
        return;
    StartRoutine(PickAndImport());
}

Routine FileListController::PickAndImport() {
    importing_ = true;
    os::FilePicker& picker = os::FilePicker::Instance();
    os::StoragePermission permission = picker.CheckPermission();
    if (permission == os::StoragePermission::Ask) {
        Task<os::StoragePermission> asked = picker.RequestPermission();
        permission = co_await asked;
    }
    if (permission == os::StoragePermission::Denied) {
        // Cleared before the question, so the player can press import again after visiting the
        // settings.
        importing_ = false;
        EditorShell::Current().Confirm(kPermissionQuestion, [](bool yes) {
            if (yes)
                os::FilePicker::Instance().OpenAppSettings();
        });
        co_return;
    }
    // The browser is drawn in the game, so no loading indicator covers it while it is open.
    Task<std::filesystem::path> pick = picker.PickFile({"midi", "mid"});
    std::filesystem::path file = co_await pick;
    importing_ = false;
    // An empty path means nothing was picked.
    if (file.empty())
        co_return;
    ImportFile(file);
}

void FileListController::ImportFile(const std::filesystem::path& file) {
    editor::ImportFile import = ReadImportFile(file);
    if (!import.ok()) {
        log::Warning("import of " + file.string() + " refused: " + import.detail);
        ShowMessage(import.error);
        return;
    }
    // Captures file and import by value, since the answer may come after this function has
    // returned.
    auto create = [this, file, import](bool limit) {
        const LevelInfo& l = AddLocalLevel(
            ImportLevelRecord(file, import, calendar::Now(), LocalLevelGroup::Instance()));
        // Must be set before the level is opened: LoadMidi reads it while loading, and
        // SetActiveLevelInfo then resets it to false.
        LevelEditorController::LimitToMaxDuration = limit;
        OnPressLevelButton(l);
    };
    // The answer is passed on as limit: yes cuts the song to the maximum length, and no still
    // imports it, at full length.
    if (import.IsLong())
        EditorShell::Current().Confirm(LongSongQuestion(), create);
    else
        create(false);
}

void ImportMidiScreenController::OpenWebsite(const std::string& link) {
    if (!os::OpenUrl(link))
        log::Warning("the link cannot be opened: " + link);
}

}  // namespace zv::editor
