#include "shell/shell_hooks.h"

#include <algorithm>
#include <cctype>
#include <exception>

#include "catalogue/character_selector.h"
#include "catalogue/midi_preview_player.h"
#include "catalogue/settings_controller.h"
#include "catalogue/song_loader.h"
#include "core/level_group.h"
#include "core/user_settings.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/net/http.h"
#include "platform/os/browser.h"
#include "platform/os/haptics.h"
#include "platform/os/settings.h"
#include "platform/services/ads.h"
#include "platform/services/analytics.h"
#include "platform/services/push.h"
#include "platform/ui/rect_transform.h"
#include "play/ad_gate.h"
#include "play/in_level_screens.h"
#include "play/play_hud.h"
#include "play/play_scene.h"
#include "shell/bootstrap_controller.h"
#include "shell/global_refs.h"
#include "shell/interface_sounds.h"
#include "shell/scene_controller.h"

namespace zv {
namespace {

using services::Properties;

// Analytics never interrupts play: a failing service is logged and the event is lost.
template <class F>
void Report(const char* what, F send) {
    try {
        send(services::Analytics::Instance());
    } catch (const std::exception& e) {
        log::Error(std::string("analytics ") + what + ": " + e.what());
    }
}

std::string ActiveScene() {
    Engine* e = Engine::Current();
    return e ? e->activeScene() : std::string();
}

bool CatMode() {
    return UserSettings::Instance().CatMode();
}

void LevelEnd(const LevelInfo& level, double seconds, bool success) {
    const std::string name = AnalyticsLevelName(level);
    const char* event = success ? "level_complete" : "level_fail";
    Report(event, [&](services::Analytics& a) {
        const Properties fields = {{"level", name}, {"duration", int64_t(seconds)}};
        a.progression().Record(event, fields);
        a.custom().Record(event, fields);
        Properties standard = {
            {"success", int64_t(success ? 1 : 0)}, {"score", seconds}, {"level_name", name}};
        if (!success)
            standard.push_back({"cat_mode", std::string(CatMode() ? "True" : "False")});
        a.standard().Record("level_end", standard);
        a.product().Record(event, success ? Properties{} : fields);
    });
}

// The catalogue's three song events under their analytics names.
void SongEvent(const std::string& event, const std::string& title) {
    std::string name = event;
    if (event == "spend_diamonds")
        name = "song_spend_diamonds";
    else if (event == "watch_ad_success")
        name = "song_watch_ads_success";
    Properties fields = {{"screen", ActiveScene()}, {"song_name", title}};
    if (name == "song_play")
        fields.push_back({"cat_mode", std::string(CatMode() ? "True" : "False")});
    DesignEvent(name, fields);
}

void AskYesNo(const std::string& question, std::function<void(bool)> answer) {
    GlobalRefs* refs = GlobalRefs::instance();
    if (refs && refs->ShowConfirm(question, answer))
        return;
    log::Warning("no confirmation dialog for \"" + question + "\"");
    if (answer)
        answer(false);
}

}  // namespace

void DesignEvent(const std::string& name, const Properties& fields) {
    Report(name.c_str(), [&](services::Analytics& a) {
        a.progression().Record(name, fields);
        a.custom().Record(name, fields);
        a.standard().Record(name, fields);
    });
}

std::string AnalyticsLevelName(const LevelInfo& level) {
    std::string raw;
    if (level.levelInfoType == LevelInfoType::UserDefined)
        raw = "Custom_" + level.id;
    else if (level.levelInfoType == LevelInfoType::Remote)
        raw = level.name;
    else
        return "undefined";
    std::erase_if(raw, [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return !(u < 0x80 && (std::isalnum(u) || c == ' ' || c == '_' || c == '-'));
    });
    return raw;
}

// --- the outcome flow

int ShellOutcome::LevelIndex() const {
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
    Report("user property", [&](services::Analytics& a) {
        a.standard().SetUserProperty(key, value);
        a.product().SetUserProperty(key, value);
    });
    services::PushService::Instance().SetTag(key, value);
}

void ShellOutcome::LevelFail(const LevelInfo& level, double seconds) {
    LevelEnd(level, seconds, false);
}

void ShellOutcome::LevelComplete(const LevelInfo& level, double seconds) {
    LevelEnd(level, seconds, true);
}

void ShellOutcome::PlayHaptic(os::HapticPreset preset) {
    os::Haptics::Instance().Play(preset);
}

// The push service waits for an answer from the game: the confirmation dialog gives it.
Task<bool> ShellOutcome::AskNotification() {
    services::PushService& push = services::PushService::Instance();
    const bool open = push.asking();
    Task<bool> answer = push.RequestPermission();
    if (!open)
        AskYesNo(kNotificationQuestion,
                 [](bool yes) { services::PushService::Instance().Answer(yes); });
    return answer;
}

bool ShellOutcome::HasPrompted() const {
    return services::PushService::Instance().permission() !=
           services::PushPermission::NotDetermined;
}

// --- the level controller's navigation

void ShellNavigation::LoadEditor(std::optional<LevelInfo> level) {
    if (level)
        log::Warning("the editor opens without the level " + level->name);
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
    const std::string name = AnalyticsLevelName(level);
    Report("level_start", [&](services::Analytics& a) {
        const Properties fields = {{"level", name}};
        a.progression().Record("level_start", fields);
        a.custom().Record("level_start", fields);
        a.standard().Record("level_start", {{"level_name", name}});
        a.product().Record("level_start");
    });
}

void ShellNavigation::CustomEvent(const std::string& name) {
    DesignEvent(name, {});
}

// --- the hooks object

CatalogueServices ShellHooks::CatalogueServicesOf() {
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
    s.analytics = SongEvent;
    s.showTutorial = [](TutorialType type) {
        if (GlobalRefs* refs = GlobalRefs::instance())
            refs->ShowTutorial(type);
    };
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

void ShellRecordedMusic::Confirm(const std::string& question, std::function<void(bool)> answer) {
    if (GlobalRefs* refs = GlobalRefs::instance())
        refs->ShowConfirm(question, std::move(answer));
    else
        answer(false);
}

std::string ShellRecordedMusic::AudioUrl(const std::string& file) {
    std::string base = Settings::Instance().Text("storage.objectUrl");
    if (base.empty() || base.back() != '/')
        base += '/';
    return base + "audio%2F" + net::EscapeUrlPart(file) + "?alt=media";
}

void ShellRecordedMusic::GetAudioClip(const std::string& file, std::function<void(Clip)> done) {
    if (auto it = cache_.find(file); it != cache_.end()) {
        done(it->second);
        return;
    }
    net::HttpClient* http = net::HttpClient::Current();
    if (!http || file.empty()) {
        done(nullptr);
        return;
    }
    const uint64_t id = ++nextDownload_;
    Task<net::HttpResponse> get = http->Get(AudioUrl(file), owner);
    pending_.emplace(id, get);
    get.OnDone([this, id, file, done = std::move(done)] {
        auto it = pending_.find(id);
        if (it == pending_.end())
            return;
        const Task<net::HttpResponse> got = it->second;
        pending_.erase(it);
        if (got.IsFaulted()) {
            done(nullptr);
            return;
        }
        const net::HttpResponse& r = got.Result();
        if (!r.ok() || r.status != 200 || r.body.empty()) {
            log::Warning("the recorded track " + file + " did not download: " +
                         (r.ok() ? "status " + std::to_string(r.status) : r.error));
            done(nullptr);
            return;
        }
        auto clip = std::make_shared<const std::vector<uint8_t>>(r.body.begin(), r.body.end());
        cache_[file] = clip;
        done(clip);
    });
}

void ShellHooks::AwakeInstance() {
    recordedMusic.owner = lifetime();
    RecordedMusicShell::Install(&recordedMusic);
    adGate = &gameObject().AddComponent<HouseAdGate>();
    videos_ = std::make_unique<GateRewardedVideos>(*adGate, services::AdMediation::Instance());
    SongLoader::services = CatalogueServicesOf();
    InstallSettingsHooks();
    subscriptions_ += engine().sceneLoaded.Subscribe([this](const std::string& name) {
        if (name == scenes::kHome)
            AttachToPlayScene();
    });
}

void ShellHooks::OnDestroyInstance() {
    PlayHud::openSettings = nullptr;
    SettingsController::ResetStatics();
    if (&RecordedMusicShell::Current() == &recordedMusic)
        RecordedMusicShell::Install(nullptr);
    subscriptions_.Clear();
    if (SongLoader::services.videos == videos_.get())
        SongLoader::services = {};
}

void ShellHooks::InstallSettingsHooks() {
    PlayHud::openSettings = [](PlayScene& scene) { OpenSettingsScreen(&scene.streamPlayer); };
    SettingsController::confirm = [](const std::string& q, std::function<void(bool)> answer) {
        AskYesNo(q, std::move(answer));
    };
    SettingsController::setMasterVolume = [](float v) { ShellAudio::SetMasterVolume(v); };
    SettingsController::dataSharingStatus = [] {
        return StartupServices::Current().dataSharingAllowed;
    };
    SettingsController::setDataSharingStatus = [](bool on) {
        StartupServices::Current().dataSharingAllowed = on;
        if (auto& set = StartupServices::Current().setDataSharingStatus)
            set(on);
    };
}

// Runs right after the scene's builder, before any of its components start; what the
// scene set itself is kept.
void ShellHooks::AttachToPlayScene() {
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
    // The intro's skins button opens the character selector; the cat switch sits at the
    // foot of the left column.
    PlayHud* screen = engine().FindComponent<PlayHud>();
    LevelController* level = LevelController::instance;
    if (screen && level && screen->intro && !engine().FindComponent<CharacterSelector>()) {
        CharacterSelector& selector = BuildCharacterSelector(engine(), *level, screen->skins);
        selector.videos = videos_.get();
        selector.analytics = [](const std::string& event, int index) {
            DesignEvent(event, {{"index", int64_t(index)}});
        };
        if (!level->hud.catModeButton)
            level->hud.catModeButton =
                &BuildCatModeButton(RectTransform::Of(*screen->intro), Vec2(0, 1), Vec2(28, -256))
                     .gameObject();
    }
    // The result screens' earned-star sound is the shared interface sound; the next song
    // previews through the scene's preview player.
    if (PlayHud* hud = screen) {
        if (!engine().FindComponent<MidiPreviewPlayer>())
            engine().CreateObject("Preview Player").AddComponent<MidiPreviewPlayer>();
        for (ScoreScreenController* screen : {hud->loseResult, hud->winResult}) {
            if (screen && !screen->playSound)
                screen->playSound = [](AudioNames name) {
                    if (GlobalRefs* refs = GlobalRefs::instance())
                        refs->PlayAudio(name);
                };
            if (screen && !screen->previewNextSong)
                screen->previewNextSong = [] {
                    const std::vector<LevelInfo>& songs =
                        LevelGroupController::levelGroup.levelInfos;
                    SceneController* navigator = SceneController::instance();
                    if (!MidiPreviewPlayer::instance || !navigator || songs.empty())
                        return;
                    const size_t next = size_t(navigator->levelIndex() + 1) % songs.size();
                    MidiPreviewPlayer::instance->SetLevelInfo(songs[next]);
                };
        }
    }
}

ShellHooks& InstallShellHooks(Engine& engine) {
    if (ShellHooks* h = ShellHooks::instance())
        return *h;
    return engine.CreateObject("ShellHooks").AddComponent<ShellHooks>();
}

}  // namespace zv
