/*
 * Forwards what the catalogue, play scene, editor, online client and recorded music ask of the
 * shell to the scene navigator, the shared dialogs and sounds, analytics and the platform
 * services. One ShellHooks object owns the adapters; when it awakes it installs them in the other
 * subsystems' static slots, and when it is destroyed it takes them out again. Each time "Home"
 * finishes loading it also joins the new play scene, mostly filling slots the scene left empty.
 * The navigator, shared references and analytics are looked up at the moment of each call, so a
 * call made without them falls back, logs or does nothing.
 */
#include "shell/shell_hooks.h"

#include <algorithm>
#include <cctype>
#include <exception>

#include "catalogue/character_selector.h"
#include "catalogue/midi_preview_player.h"
#include "catalogue/settings_controller.h"
#include "catalogue/song_loader.h"
#include "core/level_group.h"
#include "core/messages.h"
#include "core/user_settings.h"
#include "editor/level_editor_controller.h"
#include "online/leaderboard.h"
#include "online/level_service.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/net/http.h"
#include "platform/os/browser.h"
#include "platform/os/haptics.h"
#include "platform/os/settings.h"
#include "platform/os/share.h"
#include "platform/services/ads.h"
#include "platform/services/push.h"
#include "platform/ui/rect_transform.h"
#include "play/ad_gate.h"
#include "play/final_stage.h"
#include "play/in_level_screens.h"
#include "play/instrument_selection.h"
#include "play/play_hud.h"
#include "play/play_scene.h"
#include "play/score_controller.h"
#include "shell/analytics_hook.h"
#include "shell/bootstrap_controller.h"
#include "shell/global_refs.h"
#include "shell/interface_sounds.h"
#include "shell/scene_controller.h"

namespace zv {
namespace {

GameAnalytics* Analytics() {
    return GameAnalytics::current;
}

// Adds the hider once per panel. BannerHider counts shown panels, so a second one on the same
// panel would count that panel twice. A null panel is accepted and ignored.
void HideBannerUnder(GameObject* panel) {
    if (panel && !panel->GetComponent<BannerHider>())
        panel->AddComponent<BannerHider>();
}

// The question gets "no" at once when there are no shared references or ShowConfirm returns false,
// so a caller waiting for the answer is not left hanging. The callback is copied into ShowConfirm
// rather than moved, because this fallback still needs it afterwards.
void AskYesNo(const std::string& question, std::function<void(bool)> answer) {
    GlobalRefs* refs = GlobalRefs::instance();
    if (refs && refs->ShowConfirm(question, answer))
        return;
    log::Warning("no confirmation dialog for \"" + question + "\"");
    if (answer)
        answer(false);
}

}  // namespace

void DesignEvent(const std::string& name, const services::Properties& fields) {
    if (GameAnalytics* a = Analytics())
        a->Report(name, fields);
}

// --- the outcome flow

int ShellOutcome::LevelIndex() const {
    // Without a navigator the result is -1, the same value levelIndex gives after a level from
    // outside the catalogue.
    SceneController* s = SceneController::instance();
    return s ? s->levelIndex() : -1;
}

void ShellOutcome::RestartScene() {
    if (SceneController* s = SceneController::instance())
        s->Restart();
    else
        log::Error("no scene navigator to restart the level");
}

void ShellOutcome::LoadNextLevel() {
    if (SceneController* s = SceneController::instance())
        s->LoadNext();
    else
        log::Error("no scene navigator to open the next level");
}

void ShellOutcome::Confirm(const std::string& question, std::function<void(bool)> answer) {
    AskYesNo(question, std::move(answer));
}

// The desktop has no app store: a non-web store link goes to the configured page instead.
void ShellOutcome::OpenStorePage(const std::string& url) {
    // A web address is opened as it stands. Anything else is only used for the log: the configured
    // page opens in its place, or nothing opens when that page is empty.
    if (os::IsWebAddress(url)) {
        os::OpenUrl(url);
        return;
    }
    if (storePageUrl.empty()) {
        log::Info("no store page on this system for " + url);
        return;
    }
    os::OpenUrl(storePageUrl);
}

void ShellOutcome::SetUserProperty(const std::string& key, const std::string& value) {
    if (GameAnalytics* a = Analytics())
        a->SetUserProperty(key, value);
}

void ShellOutcome::LevelFail(const LevelInfo& level, double seconds) {
    if (GameAnalytics* a = Analytics())
        a->LevelEnd(level, seconds, false);
}

void ShellOutcome::LevelComplete(const LevelInfo& level, double seconds) {
    if (GameAnalytics* a = Analytics())
        a->LevelEnd(level, seconds, true);
}

void ShellOutcome::PlayHaptic(os::HapticPreset preset) {
    os::Haptics::Instance().Play(preset);
}

// The push service waits for an answer from the game: the confirmation dialog gives it.
Task<bool> ShellOutcome::AskNotification() {
    services::PushService& push = services::PushService::Instance();
    // Read before the request is made, so it tells only of a question opened earlier. In that case
    // the dialog is already up, and this caller gets its task without a second dialog being shown.
    const bool open = push.asking();
    Task<bool> answer = push.RequestPermission();
    if (!open)
        AskYesNo(kNotificationQuestion,
                 [](bool yes) { services::PushService::Instance().Answer(yes); });
    // The task is handed back without waiting for the player. When AskYesNo finds no dialog it
    // answers "no" before this line, so the push service still gets its answer.
    return answer;
}

// A refusal counts as prompted just as a grant does; only an undetermined permission means the
// player was never asked.
bool ShellOutcome::HasPrompted() const {
    return services::PushService::Instance().permission() !=
           services::PushPermission::NotDetermined;
}

// --- the level controller's navigation

void ShellNavigation::LoadEditor(std::optional<LevelInfo> level) {
    // Stored before the scene change, in a static that outlives the play scene. An empty level
    // clears whatever an earlier visit or preview left there.
    editor::LevelEditorController::externalLevelInfo = std::move(level);
    if (SceneController* s = SceneController::instance())
        s->LoadLevelEditor();
}

void ShellNavigation::LoadDashboard() {
    if (SceneController* s = SceneController::instance())
        s->LoadDashboard();
}

void ShellNavigation::RestartScene() {
    if (SceneController* s = SceneController::instance())
        s->Restart();
}

void ShellNavigation::LevelStart(const LevelInfo& level) {
    if (GameAnalytics* a = Analytics())
        a->LevelStart(level);
}

void ShellNavigation::CustomEvent(const std::string& name) {
    DesignEvent(name, {});
}

void ShellNavigation::ShareText(const std::string& subject, const std::string& text) {
    const os::ShareResult r = os::ShareService::Instance().Share(subject, text, std::nullopt);
    if (!r.textCopied)
        log::Warning("share: the text could not be copied");
}

std::string ShellNavigation::LandingPage() const {
    return Settings::Instance().Text("links.landing");
}

// --- the hooks object

CatalogueServices ShellHooks::CatalogueServicesOf() {
    // The lambdas capture nothing from this object, but the videos pointer is borrowed from
    // videos_. Call this after videos_ is made, or the catalogue gets a null pointer there;
    // OnDestroyInstance withdraws the services before the pointer goes stale.
    CatalogueServices s;
    s.loadLevel = [](const LevelInfo& level) {
        if (SceneController* n = SceneController::instance())
            n->LoadLevel(level);
        else
            log::Error("no scene navigator to open " + level.name);
    };
    s.loadLevelIndex = [](int index) {
        if (SceneController* n = SceneController::instance())
            n->LoadLevel(index);
    };
    s.currentLevelIndex = [] {
        SceneController* n = SceneController::instance();
        return n ? n->levelIndex() : -1;
    };
    s.playSound = [](AudioNames name) {
        if (GlobalRefs* refs = GlobalRefs::instance())
            refs->PlayAudio(name);
    };
    s.confirm = AskYesNo;
    // Two event names are translated and all others pass unchanged: "spend_diamonds" is reported
    // as "song_spend_diamonds", while "song_play" would stay "song_play". The song's title goes
    // along as song_name.
    s.analytics = [](const std::string& event, const std::string& title) {
        // The catalogue's names for its three song events, and the funnel's.
        const std::string name = event == "spend_diamonds"     ? "song_spend_diamonds"
                                 : event == "watch_ad_success" ? "song_watch_ads_success"
                                                               : event;
        DesignEvent(name, {{"song_name", title}});
    };
    s.showTutorial = [](TutorialType type) {
        if (GlobalRefs* refs = GlobalRefs::instance())
            refs->ShowTutorial(type);
    };
    // The result points into the levelModes vector of GlobalRefs, so it must not be kept across a
    // change to that list or past the life of that object. Null means there are no shared
    // references or the mode is not listed.
    s.modeData = [](LevelMode mode) -> const LevelModeData* {
        GlobalRefs* refs = GlobalRefs::instance();
        if (!refs)
            return nullptr;
        auto it = std::find_if(refs->levelModes.begin(), refs->levelModes.end(),
                               [mode](const LevelModeData& d) { return d.levelMode == mode; });
        return it == refs->levelModes.end() ? nullptr : &*it;
    };
    s.videos = videos_.get();
    return s;
}

void ShellRecordedMusic::ShowLoading() {
    if (GlobalRefs* refs = GlobalRefs::instance())
        refs->ShowLoading();
}

void ShellRecordedMusic::HideLoading() {
    if (GlobalRefs* refs = GlobalRefs::instance())
        refs->HideLoading();
}

// Without shared references the answer is "no", given before this call returns, so the caller's
// state must be ready for it. The callback must not be empty.
void ShellRecordedMusic::Confirm(const std::string& question, std::function<void(bool)> answer) {
    if (GlobalRefs* refs = GlobalRefs::instance())
        refs->ShowConfirm(question, std::move(answer));
    else
        answer(false);
}

std::string ShellRecordedMusic::AudioUrl(const std::string& file) {
    return LevelService::AudioUrl(file);
}

// Through the level service, whose memory cache serves a file fetched before.
void ShellRecordedMusic::GetAudioClip(const std::string& file, std::function<void(Clip)> done) {
    // No file means no download: the null clip is delivered before this call returns.
    if (file.empty()) {
        done(nullptr);
        return;
    }
    // Each request gets its own number, so two requests for the same file are tracked separately
    // and each gets its own answer.
    const uint64_t id = ++nextDownload_;
    Task<Clip> get = LevelService::Instance().GetAudioClip(file);
    // Entered before OnDone is registered. If the task is already finished and the callback runs
    // at once, it must find its entry, since it drops the result when there is none.
    pending_.emplace(id, get);
    // The callback carries a weak reference to the owner besides the plain pointer, because a
    // download can outlast the hooks' object that contains this adapter.
    get.OnDone([this, id, alive = owner, done = std::move(done)] {
        // This test has to come before pending_ is touched: once the owner has expired, the map
        // may be gone too.
        if (alive.expired())
            return;
        auto it = pending_.find(id);
        if (it == pending_.end())
            return;
        // Taken out of the map before the erase, which destroys the stored task. The entry is
        // removed before done runs, so done may start another download without meeting its own
        // finished one.
        const Task<Clip> got = it->second;
        pending_.erase(it);
        // A failed download arrives as a null clip, and Result is not read from a faulted task.
        done(got.IsFaulted() ? nullptr : got.Result());
    });
}

void ShellOnline::ShowLoading() {
    if (GlobalRefs* refs = GlobalRefs::instance())
        refs->ShowLoading();
}

void ShellOnline::HideLoading() {
    if (GlobalRefs* refs = GlobalRefs::instance())
        refs->HideLoading();
}

// The Search mode matters for records from outside the catalogue; the navigator plays a catalogue
// record at its own place.
void ShellOnline::OpenLevel(const LevelInfo& level) {
    if (SceneController* nav = SceneController::instance())
        nav->LoadLevel(level, LevelControllerMode::Search);
}

void ShellOnline::PlaySongSelect() {
    if (GlobalRefs* refs = GlobalRefs::instance())
        refs->PlayAudio(AudioNames::SongSelect);
}

std::string ShellOnline::ModeTitle(LevelMode mode) const {
    const GlobalRefs* refs = GlobalRefs::instance();
    // Falls back to the default table when there are no shared references, so titles are found
    // even then. A mode in neither list gives an empty title.
    const std::vector<LevelModeData> modes =
        refs ? refs->levelModes : GlobalRefs::DefaultLevelModes();
    for (const LevelModeData& m : modes)
        if (m.levelMode == mode)
            return m.title;
    return {};
}

void ShellOnline::Report(const std::string& event,
                         const std::vector<std::pair<std::string, std::string>>& fields) {
    services::Properties p;
    for (const auto& [k, v] : fields)
        p.push_back({k, v});
    DesignEvent(event, p);
}

// --- the editor's

void ShellEditor::Confirm(const std::string& text, std::function<void(bool)> onResult) {
    // With no shared references the refusal is delivered inside this call, so the caller must be
    // prepared for onResult to run before Confirm returns. The callback must not be empty.
    if (GlobalRefs* refs = GlobalRefs::instance())
        refs->ShowConfirm(text, std::move(onResult));
    else
        onResult(false);
}

void ShellEditor::ShowLoading() {
    if (GlobalRefs* refs = GlobalRefs::instance())
        refs->ShowLoading();
}

void ShellEditor::HideLoading() {
    if (GlobalRefs* refs = GlobalRefs::instance())
        refs->HideLoading();
}

void ShellEditor::PreviewLevel(const LevelInfo& level) {
    // Keeps the previewed record in a static beyond the editor scene, which the navigator replaces
    // on the next step. A publish that ends later refreshes this copy as well, if the local ids
    // match.
    editor::LevelEditorController::externalLevelInfo = level;
    if (SceneController* s = SceneController::instance())
        s->LoadLevel(level, LevelControllerMode::Preview);
}

void ShellEditor::LoadDashboard() {
    if (SceneController* s = SceneController::instance())
        s->LoadDashboard();
}

std::vector<LevelModeData> ShellEditor::LevelModes() {
    GlobalRefs* refs = GlobalRefs::instance();
    return refs ? refs->levelModes : GlobalRefs::DefaultLevelModes();
}

namespace {

// Takes the record by value because the coroutine goes on after its caller has returned, when a
// reference to the editor's level might no longer hold. For the same reason the editor is looked
// up again after the wait instead of being remembered from before it.
Task<void> PublishFromEditor(LevelInfo level) {
    Task<PublishResult> sent = LevelService::Instance().Publish(std::move(level));
    const PublishResult r = co_await sent;
    if (!r.ok)
        co_return;  // the client told the player why; the draft is as it was
    // The open level takes what was stored, so its next save keeps the id and the token.
    if (editor::LevelEditorController* e = editor::LevelEditorController::instance)
        if (LevelInfo* open = e->ActiveLevelInfo(); open && open->localId == r.level.localId) {
            // Only the publishing fields are copied. The player may have gone on editing during
            // the wait, and assigning the whole record would overwrite those edits. The localId
            // test keeps them off a different level opened meanwhile.
            open->id = r.level.id;
            open->published = r.level.published;
            open->publishedAt = r.level.publishedAt;
            open->verificationId = r.level.verificationId;
        }
    // The handed-over copy is replaced whole, and only when it is the same level. Otherwise it
    // would still carry the unpublished id when the editor next picks it up.
    if (editor::LevelEditorController::externalLevelInfo &&
        editor::LevelEditorController::externalLevelInfo->localId == r.level.localId)
        editor::LevelEditorController::externalLevelInfo = r.level;
    ShowMessage(FormatMessage(ShellEditor::kPublishedMessage, r.level.id));
}

}  // namespace

bool ShellEditor::Publish(LevelInfo& level) {
    (void)PublishFromEditor(level);
    // True says that publishing was started, not that it succeeded. The outcome arrives later
    // through the message and the updated fields, and the level passed in is not changed by this
    // call itself.
    return true;
}

void ShellHooks::AwakeInstance() {
    // Must be set before a download starts: an unset weak pointer counts as expired, and every
    // finished clip would be dropped.
    recordedMusic.owner = lifetime();
    RecordedMusicShell::Install(&recordedMusic);
    LevelService::Instance().shell = &online;
    InstallPlaySceneHooks();
    editor::EditorShell::Install(&editor);
    // The order of these three steps matters. The gate must exist before videos_ wraps it, and
    // videos_ before CatalogueServicesOf copies its address.
    adGate = &gameObject().AddComponent<HouseAdGate>();
    videos_ = std::make_unique<GateRewardedVideos>(*adGate, services::AdMediation::Instance());
    SongLoader::services = CatalogueServicesOf();
    InstallSettingsHooks();
    subscriptions_ += engine().sceneLoaded.Subscribe([this](const std::string& name) {
        if (name == scenes::kHome)
            AttachToPlayScene();
    });
}

// Withdraws the pointers and callbacks that lead into this object before its members are
// destroyed. Where the slot can be compared, it is cleared only if it still holds this object's
// adapter, so that an installation made by someone else in the meantime survives.
void ShellHooks::OnDestroyInstance() {
    PlayHud::openSettings = nullptr;
    SettingsController::ResetStatics();
    if (&RecordedMusicShell::Current() == &recordedMusic)
        RecordedMusicShell::Install(nullptr);
    if (LevelService::Instance().shell == &online)
        LevelService::Instance().shell = nullptr;
    RemovePlaySceneHooks();
    if (&editor::EditorShell::Current() == &editor)
        editor::EditorShell::Install(nullptr);
    // The sceneLoaded handler captures this object and must not run after it is gone.
    subscriptions_.Clear();
    // The videos pointer serves as the mark of ownership: if it is still ours, the whole set of
    // services is the one made here and is emptied before videos_ is freed.
    if (SongLoader::services.videos == videos_.get())
        SongLoader::services = {};
}

void ShellHooks::InstallSettingsHooks() {
    PlayHud::openSettings = [](PlayScene& scene) {
        // The settings opened from the play scene get its stream player, and the banner is hidden
        // as long as that screen is shown.
        HideBannerUnder(&OpenSettingsScreen(&scene.streamPlayer).gameObject());
    };
    SettingsController::confirm = [](const std::string& q, std::function<void(bool)> answer) {
        AskYesNo(q, std::move(answer));
    };
    SettingsController::setMasterVolume = [](float v) { ShellAudio::SetMasterVolume(v); };
    SettingsController::setDataSharingStatus = [](bool on) {
        // Looked up when the switch is used, so a handler installed after these hooks is still
        // found. With none installed the change is not forwarded.
        if (auto& set = StartupServices::Current().setDataSharingStatus)
            set(on);
    };
}

// Runs right after the scene's builder, before any of its components start; what the
// scene set itself is kept.
void ShellHooks::AttachToPlayScene() {
    // The stored offset is applied again at each load of the play scene, whether or not a
    // controller is found below.
    ApplyAudioOffset(UserSettings::Instance().audioOffsetMs);
    if (GameController* g = GameController::instance) {
        if (!g->shell)
            g->shell = &outcome;
        if (!g->ads)
            g->ads = adGate;
    }
    if (LevelController* l = LevelController::instance) {
        if (!l->navigation)
            l->navigation = &navigation;
        // The mode toggle wears the shared table's badge.
        if (GlobalRefs* refs = GlobalRefs::instance(); refs && l->levelModes.empty())
            l->levelModes = refs->levelModes;
    }
    // Every end-of-run screen carries the level's board.
    if (PlayHud* hud = engine().FindComponent<PlayHud>())
        AttachLeaderboards(*hud);
    // The intro's skins button opens the character selector; the cat switch sits at the
    // foot of the left column.
    PlayHud* screen = engine().FindComponent<PlayHud>();
    LevelController* level = LevelController::instance;
    // Needs the HUD, the level controller and an intro, since the selector is built from all
    // three. A selector already in the scene is left as it is and gets none of the settings below.
    if (screen && level && screen->intro && !engine().FindComponent<CharacterSelector>()) {
        CharacterSelector& selector = BuildCharacterSelector(engine(), *level, screen->skins);
        HideBannerUnder(selector.panel);
        selector.videos = videos_.get();
        selector.analytics = [](const std::string& event, int index) {
            DesignEvent(event, {{"index", int64_t(index)}});
        };
        if (!level->hud.catModeButton)
            level->hud.catModeButton =
                &BuildCatModeButton(RectTransform::Of(*screen->intro), Vec2(0, 1), Vec2(28, -256))
                     .gameObject();
    }
    if (PlayScene* scene = engine().FindComponent<PlayScene>()) {
        if (scene->instrumentPicker)
            HideBannerUnder(&scene->instrumentPicker->gameObject());
        if (scene->score && !scene->score->setUserProperty)
            scene->score->setUserProperty = [this](const std::string& k, const std::string& v) {
                outcome.SetUserProperty(k, v);
            };
    }
    // The star pick-up, the multiplied diamonds and the result screens' earned stars sound
    // through the shared interface sounds; the next song previews through the scene's
    // preview player.
    const auto shared = [](AudioNames name) {
        if (GlobalRefs* refs = GlobalRefs::instance())
            refs->PlayAudio(name);
    };
    if (PlayScene* scene = engine().FindComponent<PlayScene>(); scene && scene->score)
        if (!scene->score->playSound)
            scene->score->playSound = shared;
    if (PlayHud* hud = screen) {
        // The result screens' preview below does nothing without a player, so one is created
        // unless the scene has its own.
        if (!engine().FindComponent<MidiPreviewPlayer>())
            engine().CreateObject("Preview Player").AddComponent<MidiPreviewPlayer>();
        if (hud->multiplier && !hud->multiplier->playSound)
            hud->multiplier->playSound = shared;
        for (ScoreScreenController* screen : {hud->loseResult, hud->winResult, hud->endResult}) {
            if (screen && !screen->playSound)
                screen->playSound = shared;
            if (screen && !screen->previewNextSong)
                screen->previewNextSong = [] {
                    const std::vector<LevelInfo>& songs =
                        LevelGroupController::levelGroup.levelInfos;
                    SceneController* navigator = SceneController::instance();
                    // The empty list is refused here because the remainder below would divide by
                    // zero.
                    if (!MidiPreviewPlayer::instance || !navigator || songs.empty())
                        return;
                    // Wraps round the catalogue. With 6 songs, index 2 previews song 3, and index
                    // 5 gives 6 % 6 = 0, the first song. An index of -1, after a level from
                    // outside the catalogue, also gives 0. The addition comes before the cast, so
                    // -1 never becomes a huge unsigned number.
                    const size_t next = size_t(navigator->levelIndex() + 1) % songs.size();
                    MidiPreviewPlayer::instance->SetLevelInfo(songs[next]);
                };
        }
    }
}

// May be called repeatedly: the existing object is returned, so the adapters and the sceneLoaded
// handler are not installed twice.
ShellHooks& InstallShellHooks(Engine& engine) {
    if (ShellHooks* h = ShellHooks::instance())
        return *h;
    return engine.CreateObject("ShellHooks").AddComponent<ShellHooks>();
}

}  // namespace zv
